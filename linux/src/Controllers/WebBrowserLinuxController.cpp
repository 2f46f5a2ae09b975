/*
 * Connects the message dispatcher with the web view that holds the editor. Requests from the
 * program go to the page through SendMessage, the page itself is loaded by RefreshWebBrowser, and
 * the edit commands are passed straight to the view. StopLoading does the work that needs a loaded
 * page: it applies a footer type stored earlier by SetBrandedFooterOnLoad and, on the first load,
 * asks for the wizard. The view can disappear before the controller, so uses of it are guarded by
 * a null test.
 */
#include "WebBrowserLinuxController.h"

#include "AppConfig.h"
#include "FileSystemController.h"
#include "FirstLaunchController.h"
#include "JsonHelper.h"
#include "MessageCodes.h"
#include "MessageMasking.h"
#include "WebBrowserController.h"
#include "WebBrowserLinuxDelegate.h"

namespace {

// Builds a request with a single member: the key "path_id" and a number n give {"path_id": n}. The
// value may be a number or a text, as Json::Value converts from both.
std::string pathRequest(const char *key, const Json::Value &value)
{
    Json::Value request(Json::objectValue);
    request[key] = value;
    return JsonHelper::WriteJsonToString(request);
}

} // namespace

WebBrowserLinuxController::WebBrowserLinuxController(DispatcherManager *dispatcher,
                                                     QWidget *parentForView)
    : WebBrowserController(dispatcher)
    , m_view(new WebBrowserLinuxDelegate(dispatcher, parentForView))
{
    connectView();
}

WebBrowserLinuxController::WebBrowserLinuxController(WebBrowserLinuxDelegate *view,
                                                     DispatcherManager *dispatcher)
    : WebBrowserController(dispatcher)
    , m_view(view)
{
    connectView();
}

WebBrowserLinuxController::~WebBrowserLinuxController()
{
    // The provider captures this, so a view that outlives the controller would otherwise call into
    // a destroyed object. If the view went first, the QPointer is already null.
    if (m_view)
        m_view->setScriptsProvider(nullptr);
}

void WebBrowserLinuxController::connectView()
{
    SetScriptKeys(AppConfig::instance().editorScriptKeys());
    // The view gets a function instead of the scripts themselves, so DecipheredScripts runs when
    // the view asks and uses the keys set at that time.
    if (m_view)
        m_view->setScriptsProvider([this] { return DecipheredScripts(); });
}

std::string WebBrowserLinuxController::InitWebBrowser(const std::string &)
{
    // Nothing is left to do: the constructor has already received or created the view and
    // connected it.
    return std::string();
}

std::string WebBrowserLinuxController::SendMessage(const std::string &request)
{
    // Checked before the view is touched, so a request without a method never reaches the page.
    if (!JsonHelper::has(JsonHelper::ReadStringToJson(request), "method")) {
        LogMissing("\"method\"", "SendMessage");
        return std::string();
    }
    std::string answer;
    // A view that no longer exists is treated like a page that does not answer, so both end in the
    // same log line and an empty result.
    const auto result = m_view ? m_view->SendMessage(request, answer)
                               : WebBrowserLinuxDelegate::PageAnswer::Undefined;
    // The request may carry account data: such texts are not copied into the log.
    const std::string shown = MessageMasking::holdsSecret(request) ? "(masked)" : request;
    if (result == WebBrowserLinuxDelegate::PageAnswer::Undefined) {
        LogError("SendMessage on WebView not responding to message: " + shown);
        return std::string();
    }
    if (result == WebBrowserLinuxDelegate::PageAnswer::NotText) {
        LogError("SendMessage on WebView got an answer that is not text for message: " + shown);
        return std::string();
    }
    // The page's answer may itself be an empty text, so a caller cannot tell it from the failures
    // above by the result; only those write to the log.
    return answer;
}

std::string WebBrowserLinuxController::RefreshWebBrowser(const std::string &)
{
    // Three requests feed one load: the work folder gives the path of index.html, then its content
    // is read, and its parent folder is fetched. The folder is passed along with the HTML because
    // a page loaded from a string has no location of its own from which to resolve relative links.
    const Json::Value work = JsonHelper::readObject(
            Route(FileSystemController::PathToMessage,
                  pathRequest("path_id", FileSystemController::WorkFolderPath)));
    const std::string page = JsonHelper::getString(work, "path") + "/editor/email/index.html";
    const Json::Value content = JsonHelper::readObject(
            Route(FileSystemController::GetFileContentsMessage, pathRequest("path", page)));
    const Json::Value folder = JsonHelper::readObject(
            Route(FileSystemController::DeleteLastPathComponentMessage, pathRequest("path", page)));
    if (m_view)
        m_view->LoadHtmlString(JsonHelper::getString(content, "content"),
                               JsonHelper::getString(folder, "path"));
    return std::string();
}

std::string WebBrowserLinuxController::UpdateLoading(const std::string &)
{
    return std::string();
}

std::string WebBrowserLinuxController::StopLoading(const std::string &)
{
    // The page is asked for its current footer first, so that a footer already in the content is
    // not replaced.
    const std::string type = JsonHelper::getString(
            JsonHelper::readObject(CallPage(WebBrowserController::GetEditorFooterType)), "type");
    // With "x" pending and a page that reports "none", "x" is set and the pending value returns to
    // "none", so the next load does not apply it again. If the page reports another type, "x"
    // stays pending for a later load.
    if (m_pendingFooterType != "none" && type == "none") {
        setBrandedFooterOnLoad(m_pendingFooterType);
        m_pendingFooterType = "none";
    }
    // The flag is cleared before the message is routed, so a further StopLoading during the wizard
    // does not request it twice.
    if (m_firstLoad) {
        m_firstLoad = false;
        Route(FirstLaunchController::ShowWizardMessage, "{\"sender\":1}\n");
    }
    return std::string();
}

void WebBrowserLinuxController::setBrandedFooterOnLoad(const std::string &type)
{
    CallPage(WebBrowserController::SetEditorFooter, pathRequest("type", type));
}

std::string WebBrowserLinuxController::CopyBrowser(const std::string &)
{
    if (m_view)
        m_view->Copy();
    return std::string();
}

std::string WebBrowserLinuxController::CutBrowser(const std::string &)
{
    if (m_view)
        m_view->Cut();
    return std::string();
}

std::string WebBrowserLinuxController::PasteBrowser(const std::string &)
{
    if (m_view)
        m_view->Paste();
    return std::string();
}

std::string WebBrowserLinuxController::SelectAllBrowser(const std::string &)
{
    if (m_view)
        m_view->SelectAll();
    return std::string();
}

std::string WebBrowserLinuxController::DeleteBrowser(const std::string &)
{
    if (m_view)
        m_view->Delete();
    return std::string();
}

std::string WebBrowserLinuxController::ShowInspector(const std::string &)
{
    if (m_view)
        m_view->ShowInspector();
    return std::string();
}

std::string WebBrowserLinuxController::SetBrandedFooterOnLoad(const std::string &request)
{
    const Json::Value value = JsonHelper::readObject(request);
    if (!JsonHelper::hasString(value, "type")) {
        LogMissing("\"type\"", "SetBrandedFooter");
        return std::string();
    }
    // Only stored here; the page is not touched until StopLoading runs. A second request before
    // then replaces the first, and a request without a text "type" leaves the stored value as it
    // was.
    m_pendingFooterType = JsonHelper::getString(value, "type");
    return std::string();
}
