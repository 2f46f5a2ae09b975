/*
 * Asks the editor page which resources it uses and turns the reply into a total, a selector and a
 * list of addresses. The yes-or-no check is built on the full answer, so both messages query the
 * page anew and cannot disagree on how uses are counted.
 */
#include "BrightfenResourcesController.h"

#include "JsonHelper.h"
#include "WebBrowserController.h"

BrightfenResourcesController::BrightfenResourcesController(DispatcherManager *dispatcher)
    : MessageReceiver(dispatcher)
{
    using B = BrightfenResourcesController;
    AddHandler(CheckBrightfenResourcesInUseMessage, &B::CheckBrightfenResourcesInUse);
    AddHandler(GetBrightfenResourcesInUseMessage, &B::GetBrightfenResourcesInUse);
}

// Adds up two numbers per address: its element counter and the size of its first breakpoint entry.
// A counter of 2 and a first breakpoint holding 3 items add 5.
std::string BrightfenResourcesController::GetBrightfenResourcesInUse(const std::string &)
{
    Json::Value request(Json::objectValue);
    request["method"] = WebBrowserController::GetEditorResourcesInUse;
    const Json::Value page = JsonHelper::ReadStringToJson(Route(
            WebBrowserController::SendMessageMessage, JsonHelper::WriteJsonToString(request)));
    const Json::Value inUse = JsonHelper::getObject(page, "resourcesInUse");

    int count = 0;
    Json::Value addresses(Json::arrayValue);
    for (const std::string &key : inUse.getMemberNames()) {
        // The selector sits among the addresses in the same object, so it must not be counted or
        // listed as one.
        if (key == "selector")
            continue;
        const Json::Value member = inUse[key];
        const int counter =
                JsonHelper::getInt(JsonHelper::getObject(member, "elements"), "counter");
        if (counter > 0)
            count += counter;
        const Json::Value breakpoints = JsonHelper::getMember(member, "breakpoints");
        // Only one breakpoint is counted. In an object, the first is the lowest key in text order,
        // so "1024" comes before "480".
        Json::Value first;
        if (breakpoints.isArray() && breakpoints.size() > 0)
            first = breakpoints[0u];
        else if (breakpoints.isObject() && breakpoints.size() > 0)
            first = breakpoints[breakpoints.getMemberNames().front()];
        if ((first.isArray() || first.isObject()) && first.size() > 0)
            count += static_cast<int>(first.size());
        // An address is listed even when it added nothing to the count.
        addresses.append(key);
    }
    Json::Value answer(Json::objectValue);
    answer["numberOfResourcesInUse"] = count;
    answer["resourceSelector"] = JsonHelper::getMember(inUse, "selector");
    answer["resourcesInUse"] = addresses;
    return JsonHelper::WriteJsonToString(answer);
}

std::string BrightfenResourcesController::CheckBrightfenResourcesInUse(const std::string &request)
{
    const Json::Value inUse = JsonHelper::readObject(GetBrightfenResourcesInUse(request));
    Json::Value answer(Json::objectValue);
    // Decided by the total, not by the list: addresses that all count zero give false.
    answer["hasResourcesInUse"] = JsonHelper::getInt(inUse, "numberOfResourcesInUse") > 0;
    answer["resourceSelector"] = JsonHelper::getString(inUse, "resourceSelector");
    return JsonHelper::WriteJsonToString(answer);
}
