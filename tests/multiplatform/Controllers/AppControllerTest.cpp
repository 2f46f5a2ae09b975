#include "AppController.h"
#include "DispatcherManager.h"
#include "JsonHelper.h"
#include "MessageCodes.h"
#include "MessageReceiver.h"
#include "RecordingReceiver.h"
#include "TestEnvironment.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Call = RecordingReceiver::Call;
// Stands in for a neighbouring controller: answers with a canned reply (the request unchanged
// when none).
using Recorder = RecordingReceiver;

const char *kProject = R"({"layout_name":"Spring","pages":[],"user_email":"me@example.org"})"
                       "\n";

struct AppControllerTest : ::testing::Test
{
    DispatcherManager dispatcher;
    std::vector<Call> calls;
    std::map<int, std::unique_ptr<Recorder>> neighbours;
    AppController app {&dispatcher};

    AppControllerTest()
    {
        dispatcher.AttachReceiver(MessageCodes::AppController, &app);
        for (int code :
             {10000, 13000, 14000, 18000, 19000, 22000, 24000, 26000, 27000, 28000, 38000})
            neighbours[code] = std::make_unique<Recorder>(&dispatcher, code, &calls);
        resetReplies();
    }

    // Only the update step's neighbours answer with canned texts; the others echo.
    void resetReplies()
    {
        for (auto &n : neighbours)
            n.second->replies.clear();
        reply(10000, 10100, [](const std::string &) { return std::string(kProject); });
        reply(14000, 14100, [](const std::string &) { return std::string("PAGE-STATE"); });
        reply(18000, 18100, [](const std::string &) { return std::string("SETTINGS-STATE"); });
    }

    void reply(int code, int type, Recorder::Reply r) { neighbours[code]->replies[type] = r; }

    std::string route(int type, const std::string &text)
    {
        std::string t = text;
        dispatcher.RouteMessage(MessageCodes::AppController, type, t);
        return t;
    }

    int currentAction()
    {
        return JsonHelper::getInt(JsonHelper::readObject(route(11118, "")), "currentaction");
    }

    // Makes a neighbour's message record what action was current when it arrived.
    void noteActionOn(int code, int type, int *seen, const std::string &answer = "ANSWER")
    {
        reply(code, type, [this, seen, answer](const std::string &) {
            *seen = currentAction();
            return answer;
        });
    }

    std::vector<Call> callsExceptLog() const
    {
        std::vector<Call> out;
        for (const Call &c : calls)
            if (c.code != 19000)
                out.push_back(c);
        return out;
    }

    std::vector<std::string> errors() const
    {
        std::vector<std::string> out;
        for (const Call &c : calls)
            if (c.code == 19000 && c.type == 19106)
                out.push_back(JsonHelper::getString(JsonHelper::readObject(c.text), "message"));
        return out;
    }
};

Json::Value parse(const std::string &text)
{
    return JsonHelper::ReadStringToJson(text);
}

// The five routes of the update step, in order.
void expectUpdateStep(const std::vector<Call> &calls, size_t from)
{
    ASSERT_GE(calls.size(), from + 5);
    EXPECT_EQ(calls[from].code, 10000);
    EXPECT_EQ(calls[from].type, 10100);
    EXPECT_EQ(calls[from + 1].type, 14100);
    const Json::Value pageRequest = parse(calls[from + 1].text);
    EXPECT_EQ(JsonHelper::getInt(pageRequest, "method"), 14201);
    EXPECT_EQ(JsonHelper::getString(pageRequest, "params"), kProject);
    EXPECT_EQ(calls[from + 2].type, 10101);
    EXPECT_EQ(calls[from + 2].text, "PAGE-STATE");
    EXPECT_EQ(calls[from + 3].type, 18100);
    EXPECT_EQ(calls[from + 3].text, "");
    EXPECT_EQ(calls[from + 4].type, 10101);
    EXPECT_EQ(calls[from + 4].text, "SETTINGS-STATE");
}

} // namespace

TEST_F(AppControllerTest, StartsEachActionWithUpdateThenRecordsThenRoutesFirstStep)
{
    enum Answer { Empty, Routed, Request };
    struct Case
    {
        int message;
        int action;
        int code;
        int type;
        const char *firstStepText; // nullptr: the request itself
        Answer answer;
    };
    const Case cases[] = {
            {11100, 11201, 26000, 26100, "", Empty},
            {11101, 11202, 26000, 26101, "", Empty},
            {11102, 11207, 27000, 27101, "", Routed},
            {11103, 11208, 27000, 27101, "", Routed},
            {11104, 11205, 28000, 28100, "", Routed},
            {11105, 11210, 28000, 28101, nullptr, Request},
            {11106, 11209, 26000, 26108, "", Routed},
            {11107, 11211, 26000, 26106, "", Routed},
            {11108, 11213, 18000, 18106, R"({"cloudberth":true,"smtp":false})", Request},
            {11109, 11216, 18000, 18106, R"({"cloudberth":true,"smtp":true})", Request},
            {11110, 11218, 18000, 18106,
             R"({"cloudberth":false,"params":"{\"id\":7}","smtp":true})", Request},
            {11115, 11203, 27000, 27101, "", Empty},
            {11116, 11204, 27000, 27101, "", Empty},
            {11117, 11206, 28000, 28102, nullptr, Request},
    };
    const std::string request = "{\"id\":7}";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        calls.clear();
        route(11111, "");
        int seen = 0;
        noteActionOn(c.code, c.type, &seen, "ROUTED-ANSWER");
        const std::string answer = route(c.message, request);
        neighbours[c.code]->replies.erase(c.type);

        const std::vector<Call> got = callsExceptLog();
        ASSERT_EQ(got.size(), 6u);
        expectUpdateStep(got, 0);
        EXPECT_EQ(got[5].code, c.code);
        EXPECT_EQ(got[5].type, c.type);
        const std::string expectedText = c.firstStepText ? std::string(c.firstStepText) : request;
        if (expectedText.empty() || !c.firstStepText) {
            EXPECT_EQ(got[5].text, expectedText);
        } else {
            EXPECT_EQ(parse(got[5].text), parse(expectedText));
        }
        EXPECT_EQ(seen, c.action) << "recorded before the first step";
        EXPECT_EQ(currentAction(), c.action);
        EXPECT_EQ(answer,
                  c.answer == Empty            ? std::string()
                          : c.answer == Routed ? std::string("ROUTED-ANSWER")
                                               : request);
        EXPECT_TRUE(errors().empty());
    }
}

TEST_F(AppControllerTest, ContinueStepsRouteInTheirOrderAndAnswerTheRequest)
{
    struct Expected
    {
        int code;
        int type;
        const char *text; // "R": the continue request
        int actionDuring;
    };
    struct Case
    {
        const char *what;
        std::vector<int> setup; // start messages; 11112 = continue with {"continue": true}
        std::vector<Expected> routes;
        int actionAfter;
    };
    const Case cases[] = {
            {"save", {11100}, {}, 11200},
            {"save as", {11101}, {}, 11200},
            {"save and exit", {11115}, {{22000, 22102, "", 11203}}, 11200},
            {"save and dock", {11116}, {{22000, 22103, "", 11204}}, 11200},
            {"open", {11104}, {{28000, 28106, "R", 11205}}, 11205},
            {"open handed-over file", {11117}, {{28000, 28105, "R", 11206}}, 11206},
            {"new", {11102}, {{27000, 27102, "R", 11207}}, 11207},
            {"new blank", {11103}, {{27000, 27102, "{\"blank\":true}\n", 11208}}, 11208},
            {"revert", {11106}, {{26000, 26109, "R", 11209}}, 11209},
            {"open recent", {11105}, {{28000, 28104, "R", 11210}}, 11210},
            {"export web", {11107}, {{24000, 24104, "", 11212}}, 11212},
            {"export web folder", {11107, 11112}, {{24000, 24100, "R", 11200}}, 11200},
            {"export e-mail",
             {11108},
             {{10000, 10100, "*", 11213},
              {14000, 14100, "*", 11213},
              {10000, 10101, "*", 11213},
              {18000, 18100, "*", 11213},
              {10000, 10101, "*", 11213},
              {26000, 26106, "", 11214}},
             11214},
            {"export e-mail saved", {11108, 11112}, {{24000, 24104, "", 11215}}, 11215},
            {"export e-mail folder", {11108, 11112, 11112}, {{24000, 24101, "R", 11200}}, 11200},
            {"send",
             {11109},
             {{10000, 10100, "*", 11216},
              {14000, 14100, "*", 11216},
              {10000, 10101, "*", 11216},
              {18000, 18100, "*", 11216},
              {10000, 10101, "*", 11216},
              {26000, 26106, "", 11217}},
             11217},
            {"send saved", {11109, 11112}, {{38000, 38101, "", 11200}}, 11200},
            {"send exported", {11110}, {{24000, 24107, "R", 11218}}, 11200},
    };
    const std::string request = "{\"continue\":true,\"path\":\"/tmp/export\"}";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        resetReplies();
        route(11111, "");
        for (int step : c.setup)
            route(step, step == 11112 ? "{\"continue\":true}" : "");
        calls.clear();
        int seen = 0;
        if (!c.routes.empty())
            noteActionOn(c.routes.back().code, c.routes.back().type, &seen);

        EXPECT_EQ(route(11112, request), request);
        const std::vector<Call> got = callsExceptLog();
        ASSERT_EQ(got.size(), c.routes.size());
        for (size_t i = 0; i < c.routes.size(); ++i) {
            EXPECT_EQ(got[i].code, c.routes[i].code) << i;
            EXPECT_EQ(got[i].type, c.routes[i].type) << i;
            const std::string text = c.routes[i].text;
            if (text == "R") {
                EXPECT_EQ(got[i].text, request) << i;
            } else if (text != "*") {
                EXPECT_EQ(got[i].text, text) << i;
            }
        }
        if (!c.routes.empty()) {
            EXPECT_EQ(seen, c.routes.back().actionDuring) << "order of record and route";
        }
        EXPECT_EQ(currentAction(), c.actionAfter);
        EXPECT_TRUE(errors().empty());
    }
}

TEST_F(AppControllerTest, ContinueWithNothingPendingAnswersItsRequest)
{
    for (const std::string request : {"", "{\"continue\":true}", "not json", "{\"x\":1}"}) {
        route(11111, "");
        calls.clear();
        EXPECT_EQ(route(11112, request), request);
        EXPECT_TRUE(callsExceptLog().empty());
        EXPECT_EQ(currentAction(), 11200);
    }
    EXPECT_EQ(route(11111, "ignored"), "");
    EXPECT_EQ(route(11118, ""), "{\"currentaction\":11200}\n");
}

TEST_F(AppControllerTest, ContinueWithoutTheFlagRechecksSettingsForExportAndSend)
{
    struct Case
    {
        int start;
        int action;
        bool smtp;
    };
    for (const Case &c :
         {Case {11108, 11213, false}, Case {11109, 11216, true}, Case {11110, 11218, true}}) {
        SCOPED_TRACE(c.start);
        route(c.start, "{\"id\":1}");
        // The check finds something missing: the settings window is open again.
        reply(18000, 18106, [](const std::string &) { return std::string("{\"failed\":true}"); });
        calls.clear();
        EXPECT_EQ(route(11112, ""), "");
        std::vector<Call> got = callsExceptLog();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].type, 18106);
        const Json::Value check = parse(got[0].text);
        EXPECT_EQ(check,
                  parse(c.smtp ? R"({"cloudberth":true,"smtp":true})"
                               : R"({"cloudberth":true,"smtp":false})"))
                << "no \"params\", also for the send of an export";
        EXPECT_EQ(currentAction(), c.action);

        // A wrongly typed flag counts as absent rather than ending the process.
        calls.clear();
        EXPECT_EQ(route(11112, "{\"continue\":\"yes\"}"), "");
        EXPECT_EQ(callsExceptLog().size(), 1u);
        neighbours[18000]->replies.erase(18106);
    }
}

TEST_F(AppControllerTest, RecheckThatPassesLetsTheNestedContinueRunTheWholeChain)
{
    // The check answers without continuing: the outer continue runs the recorded step.
    route(11109, "");
    reply(18000, 18106, [](const std::string &) { return std::string("{}"); });
    calls.clear();
    const std::string request = "{\"continue\":false}";
    EXPECT_EQ(route(11112, request), request);
    EXPECT_EQ(callsExceptLog().back().type, 26106);
    EXPECT_EQ(currentAction(), 11217);

    // Nothing missing: the check continues at once, the save is already done and the user
    // picks a folder; every hop nests inside the first one.
    route(11111, "");
    reply(18000, 18106, [this](const std::string &) {
        route(11112, "{\"continue\":true}");
        return std::string("{}");
    });
    reply(26000, 26106, [this](const std::string &) {
        route(11112, "");
        return std::string("{}");
    });
    reply(24000, 24104, [this](const std::string &) {
        route(11112, "{\"path\":\"/home/u/out\"}");
        return std::string("{}");
    });
    calls.clear();
    EXPECT_EQ(route(11108, "REQ"), "REQ");
    EXPECT_EQ(currentAction(), 11200);
    const std::vector<Call> got = callsExceptLog();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back().type, 24101);
    EXPECT_EQ(got.back().text, "{\"path\":\"/home/u/out\"}");

    // The settings window's OK after a failed check runs the check again; when that check
    // finishes the chain, the outer continue finds nothing recorded and answers its text.
    route(11111, "");
    reply(18000, 18106, [](const std::string &) { return std::string("{\"failed\":true}"); });
    route(11108, "");
    EXPECT_EQ(currentAction(), 11213);
    reply(18000, 18106, [this](const std::string &) {
        route(11112, "{\"continue\":true}");
        return std::string("{}");
    });
    EXPECT_EQ(route(11112, "{\"continue\":false}"), "{\"continue\":false}");
    EXPECT_EQ(currentAction(), 11200);
    EXPECT_TRUE(errors().empty());
}

TEST_F(AppControllerTest, UpdateStepHandsThePageTheProjectAndStoresBothAnswers)
{
    reply(14000, 14100, [](const std::string &) { return std::string("not json at all"); });
    EXPECT_EQ(route(11113, "ignored"), "");
    const std::vector<Call> got = callsExceptLog();
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[1].text, JsonHelper::WriteJsonToString(parse(got[1].text)));
    EXPECT_EQ(JsonHelper::getString(parse(got[1].text), "params"), kProject);
    EXPECT_EQ(got[2].text, "not json at all") << "the page's answer goes on unchanged";
    EXPECT_EQ(got[4].text, "SETTINGS-STATE");
    EXPECT_EQ(currentAction(), 11200);
}

struct ApplyTest : AppControllerTest
{
    std::string work = TestEnvironment::makeTempDir("work");
    std::string canvas = work + "/editor/email/canvas";

    ApplyTest()
    {
        fs::create_directories(canvas);
        // A small file service: the work folder, and files really written.
        reply(13000, 13102, [this](const std::string &) {
            Json::Value answer(Json::objectValue);
            answer["path"] = work;
            return JsonHelper::WriteJsonToString(answer);
        });
        reply(13000, 13113, [](const std::string &text) {
            const Json::Value request = parse(text);
            std::ofstream(JsonHelper::getString(request, "path"), std::ios::binary)
                    << JsonHelper::getString(request, "content");
            return std::string("sucess");
        });
    }

    void project(const std::string &json)
    {
        reply(10000, 10100, [json](const std::string &) { return json; });
    }

    std::vector<std::string> writtenPaths() const
    {
        std::vector<std::string> out;
        for (const Call &c : calls)
            if (c.type == 13113)
                out.push_back(JsonHelper::getString(parse(c.text), "path"));
        return out;
    }
};

TEST_F(ApplyTest, WritesSubPagesBeforeTheirPageThenReloads)
{
    project(R"({"layout_name":"Spring","user_email":"me@x.org","pages":[
        {"name":"Home","html":"<p>home</p>","pages":[{"name":"VarA","html":"a"},
                                                    {"name":"VarB","html":"b"}]},
        {"name":"Second","html":"<p>2</p>"}]})");
    EXPECT_EQ(route(11114, "ignored"), "");
    const std::vector<Call> got = callsExceptLog();
    std::vector<int> types;
    for (const Call &c : got)
        types.push_back(c.type);
    EXPECT_EQ(types, (std::vector<int> {10100, 18102, 13102, 13113, 13113, 13113, 13113, 14102}));
    EXPECT_EQ(parse(got[1].text), parse(R"({"layout_name":"Spring","user_email":"me@x.org"})"));
    EXPECT_EQ(parse(got[2].text), parse(R"({"path_id":13202})"));
    EXPECT_EQ(writtenPaths(),
              (std::vector<std::string> {canvas + "/vara.html", canvas + "/varb.html",
                                         canvas + "/home.html", canvas + "/second.html"}));
    EXPECT_EQ(TestEnvironment::readFile(canvas + "/home.html"), "<p>home</p>");
    EXPECT_EQ(TestEnvironment::readFile(canvas + "/vara.html"), "a");
    EXPECT_EQ(got.back().code, 14000);
    EXPECT_EQ(got.back().text, "null\n");
    EXPECT_TRUE(errors().empty());
}

TEST_F(ApplyTest, EmptyPageListStillReloads)
{
    project(R"({"layout_name":"x","pages":[]})");
    route(11114, "");
    EXPECT_TRUE(writtenPaths().empty());
    EXPECT_EQ(callsExceptLog().back().type, 14102);
}

TEST_F(ApplyTest, PageNamesThatCannotBeCanvasFilesAreSkippedAndLogged)
{
    project(R"({"pages":[{"name":"../../evil","html":"x"},{"name":"a/b","html":"x"},
        {"name":"ctl\u0001","html":"x"},{"name":"","html":"x"},{"name":"..","html":"x"},
        {"name":"Home","html":"first","pages":[{"name":"HOME","html":"clash"}]},
        {"name":"ok","html":"fine"},{"html":"no name"},{"name":7,"html":"x"}]})");
    route(11114, "");
    EXPECT_EQ(writtenPaths(),
              (std::vector<std::string> {canvas + "/home.html", canvas + "/ok.html"}));
    // Names equal but for case share a file: the later page does not silently replace it.
    EXPECT_EQ(TestEnvironment::readFile(canvas + "/home.html"), "clash");
    EXPECT_EQ(errors().size(), 8u);
    for (const auto &entry : fs::recursive_directory_iterator(work))
        EXPECT_TRUE(entry.path().string().rfind(canvas, 0) == 0
                    || canvas.rfind(entry.path().string(), 0) == 0)
                << entry.path();
    EXPECT_EQ(callsExceptLog().back().type, 14102);
}

TEST_F(ApplyTest, UnknownWorkFolderWritesNothingButReloads)
{
    reply(13000, 13102, [](const std::string &) { return std::string("{}"); });
    project(R"({"pages":[{"name":"Home","html":"x"}]})");
    route(11114, "");
    EXPECT_TRUE(writtenPaths().empty());
    EXPECT_EQ(errors().size(), 1u);
    EXPECT_EQ(callsExceptLog().back().type, 14102);
}
