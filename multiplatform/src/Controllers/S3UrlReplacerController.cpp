/*
 * Passes the HTML in "content" through the delegate once for each string in "urls", each pass
 * working on the previous pass's result, and answers with the final text.
 */
#include "S3UrlReplacerController.h"

#include "JsonHelper.h"
#include "S3UrlReplacerDelegate.h"

S3UrlReplacerController::S3UrlReplacerController(S3UrlReplacerDelegate *delegate,
                                                 DispatcherManager *dispatcher)
    : MessageReceiver(dispatcher)
    , m_delegate(delegate)
{
    AddHandler(ReplaceS3UrlsMessage, &S3UrlReplacerController::ReplaceS3Urls);
}

std::string S3UrlReplacerController::ReplaceS3Urls(const std::string &request)
{
    const Json::Value req = JsonHelper::readObject(request);
    const Json::Value content = JsonHelper::getMember(req, "content");
    if (!req.isMember("urls") || content.isNull()) {
        LogError("Missing param on ReplaceS3Urls");
        return std::string();
    }
    // The answer holds the incoming text from the start, so a call turned away below still hands
    // its caller the HTML unchanged; content that isn't a string becomes empty text.
    Json::Value answer(Json::objectValue);
    answer["content"] = content.isString() ? content.asString() : std::string();
    // Each look-up waits in a nested event loop: a second rewriting must not start meanwhile.
    if (m_busy) {
        LogError("ReplaceS3Urls already running");
        return JsonHelper::WriteJsonToString(answer);
    }
    m_busy = true;
    std::string html = answer["content"].asString();
    const Json::Value urls = JsonHelper::getMember(req, "urls");
    // With no delegate, or with "urls" that isn't an array, the text goes back as it came.
    if (urls.isArray() && m_delegate) {
        for (const Json::Value &url : urls) {
            if (url.isString())
                html = m_delegate->replaceUrl(url.asString(), html);
        }
    }
    m_busy = false;
    answer["content"] = html;
    return JsonHelper::WriteJsonToString(answer);
}
