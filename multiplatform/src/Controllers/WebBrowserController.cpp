/*
 * Connects the native side with the editor page in both directions and prepares the scripts the
 * page runs. CallPage wraps a native call into a JSON request and routes it to SendMessage, which
 * a subclass implements; PageCallScript and ScriptStringLiteral build script text for calling the
 * page. Calls from the page enter through DispatchPageMessage, which checks their codes against a
 * fixed allow list before routing them. SetScriptKeys starts the deciphering on another thread and
 * DecipheredScripts waits for its result, so the keys have to be set first.
 */
#include "WebBrowserController.h"

#include "AlertsController.h"
#include "AppController.h"
#include "CloudberthLoginController.h"
#include "DispatcherManager.h"
#include "EncodeHelper.h"
#include "FirstLaunchController.h"
#include "JsonHelper.h"
#include "LoggerController.h"
#include "MainWindowController.h"
#include "MessageCodes.h"
#include "MultipageController.h"
#include "NetworkController.h"
#include "PreferencesController.h"
#include "PreferencesDialogController.h"
#include "ProjectController.h"
#include "PublishController.h"
#include "ResourcesController.h"

#include <boost/format.hpp>
#include <exception>
#include <set>

namespace {

using Pair = std::pair<int, int>;

// Both ends are included, and so is every code between them: a message later given a code inside
// such a range becomes callable from the page without a change here.
void addRange(std::set<Pair> &pairs, int controller, int first, int last)
{
    for (int method = first; method <= last; ++method)
        pairs.insert({controller, method});
}

// Every (controller, method) pair that the editor page sends. Canvas pages hold HTML from
// project files, so nothing else may be reached from the page.
std::set<Pair> makeAllowList()
{
    namespace C = MessageCodes;
    std::set<Pair> pairs;
    // AppController gets two separate ranges, so codes that lie between them stay out of the
    // page's reach.
    addRange(pairs, C::AppController, AppController::SaveProjectActionMessage,
             AppController::SendEmailActionMessage);
    addRange(pairs, C::AppController, AppController::SaveProjectAndExitActionMessage,
             AppController::GetCurrentActionMessage);
    for (int method :
         {WebBrowserController::SetElementsStyleSheetMessage,
          WebBrowserController::UpdateLoadingMessage, WebBrowserController::StopLoadingMessage,
          WebBrowserController::ShowInspectorMessage})
        pairs.insert({C::WebBrowserController, method});
    pairs.insert({C::AlertsController, AlertsController::DisplayEditorAlertDialogMessage});
    for (int method :
         {LoggerController::SetLogLevelMessage, LoggerController::GetLogLevelMessage,
          LoggerController::LogWarnMessagesMessage, LoggerController::LogFatalErrorMessagesMessage})
        pairs.insert({C::LoggerController, method});
    pairs.insert({C::PreferencesController, PreferencesController::GetFirstStartDateMessage});
    pairs.insert({C::PreferencesDialogController,
                  PreferencesDialogController::ChangeLogLevelPreferencesMessage});
    pairs.insert({C::MainWindowController, MainWindowController::OpenFromDragMessage});
    for (int method :
         {MultipageController::LoadPagesMessage, MultipageController::AddPageMessage,
          MultipageController::ActivateNextPageMessage,
          MultipageController::ActivatePrevPageMessage, MultipageController::RefreshPagesUIMessage})
        pairs.insert({C::MultipageController, method});
    addRange(pairs, C::MultipageController, MultipageController::SavePageHeaderContentMessage,
             MultipageController::GetPageFooterContentMessage);
    pairs.insert({C::ResourcesController, ResourcesController::SelectFromResourceWindowMessage});
    pairs.insert({C::ResourcesController, ResourcesController::GetResourcesFileListMessage});
    pairs.insert({C::FirstLaunchController, FirstLaunchController::CheckLoginWizardDialogMessage});
    // The start-up wizard's log-in and its offer to create a web address.
    pairs.insert({C::NetworkController, NetworkController::CloudberthStartGetAccountInfoMessage});
    pairs.insert({C::CloudberthLoginController, CloudberthLoginController::CheckCreateSlugMessage});
    pairs.insert({C::PublishController, PublishController::CancelUploadMessage});
    return pairs;
}

// For the static page entry point, which has a dispatcher but no controller object whose LogError
// it could call.
void logError(DispatcherManager *dispatcher, const std::string &text)
{
    std::string message = JsonHelper::messageText(text);
    dispatcher->RouteMessage(LoggerController::LogErrorMessagesMessage, message);
}

// "controller" or "method": 0 when absent, false when present but not an integer.
bool readCode(const Json::Value &message, const char *key, int &code)
{
    code = 0;
    // An absent code passes as 0 and is left for the allow list to judge; only a value of the
    // wrong type fails here.
    if (!JsonHelper::has(message, key))
        return true;
    if (!JsonHelper::hasInt(message, key))
        return false;
    code = JsonHelper::getInt(message, key);
    return true;
}

} // namespace

const std::vector<std::string> &WebBrowserController::ScriptNames()
{
    // A name's position is also its index into kCipherText and kPlainLength, so a name added,
    // removed or moved here needs the same change in both arrays, which are declared with six
    // entries.
    static const std::vector<std::string> names = {"sJqueryUI",
                                                   "sTarnwellBuilderSliderJs",
                                                   "sTarnwellBuilderJs",
                                                   "sJqueryTarnwellTidyJs",
                                                   "sCommJs",
                                                   "sAppBasicJs"};
    return names;
}

WebBrowserController::WebBrowserController(DispatcherManager *dispatcher)
    : MessageReceiver(dispatcher)
{
    // Several of these handlers are pure virtual here. A call through a member pointer is still
    // virtual, so a message reaches the subclass's override, provided none is routed before the
    // subclass is constructed.
    AddHandler(WebBrowserController::SendMessageMessage, &WebBrowserController::SendMessage);
    AddHandler(WebBrowserController::InitWebBrowserMessage, &WebBrowserController::InitWebBrowser);
    AddHandler(WebBrowserController::RefreshWebBrowserMessage,
               &WebBrowserController::RefreshWebBrowser);
    AddHandler(WebBrowserController::SetElementsStyleSheetMessage,
               &WebBrowserController::SetElementsStyleSheet);
    AddHandler(WebBrowserController::UpdateLoadingMessage, &WebBrowserController::UpdateLoading);
    AddHandler(WebBrowserController::StopLoadingMessage, &WebBrowserController::StopLoading);
    AddHandler(WebBrowserController::StartLoadMessage, &WebBrowserController::StartLoad);
    AddHandler(WebBrowserController::CopyBrowserMessage, &WebBrowserController::CopyBrowser);
    AddHandler(WebBrowserController::CutBrowserMessage, &WebBrowserController::CutBrowser);
    AddHandler(WebBrowserController::PasteBrowserMessage, &WebBrowserController::PasteBrowser);
    AddHandler(WebBrowserController::SelectAllBrowserMessage,
               &WebBrowserController::SelectAllBrowser);
    AddHandler(WebBrowserController::DeleteBrowserMessage, &WebBrowserController::DeleteBrowser);
    AddHandler(WebBrowserController::ShowInspectorMessage, &WebBrowserController::ShowInspector);
    AddHandler(WebBrowserController::SetBrandedFooterOnLoadMessage,
               &WebBrowserController::SetBrandedFooterOnLoad);
}

WebBrowserController::~WebBrowserController() = default;

std::string WebBrowserController::SetElementsStyleSheet(const std::string &)
{
    // The style sheet is read from the project data again on each call, so the page gets the
    // current one; its reply is ignored.
    const Json::Value project =
            JsonHelper::readObject(Route(ProjectController::GetProjectDataMessage, std::string()));
    Json::Value params(Json::objectValue);
    params["elementsCss"] = JsonHelper::getString(project, "elementsCss");
    CallPage(WebBrowserController::SetEditorElementsCss, JsonHelper::WriteJsonToString(params));
    return std::string();
}

std::string WebBrowserController::StartLoad(const std::string &)
{
    Route(MultipageController::InitMultipageMessage, std::string());
    return std::string();
}

void WebBrowserController::SetScriptKeys(const std::map<std::string, std::string> &keys)
{
    // The valid() test matters for a first call with an empty map: it equals the initial
    // m_scriptKeys, yet the task still has to be started.
    if (keys == m_scriptKeys && m_scripts.valid())
        return;
    // The task below works on its own copy of the keys, so it shares no data with this object.
    // Replacing or destroying the last future of a std::async task waits for that task, so a
    // second set of keys may block here until the first run ends.
    m_scriptKeys = keys;
    // A few milliseconds of work that start-up need not wait for: the page asks for the
    // scripts only once it has loaded.
    m_scripts = std::async(std::launch::async, [keys] { return decipher(keys); }).share();
}

WebBrowserController::Scripts WebBrowserController::DecipheredScripts()
{
    // Missing keys are reported here and not in decipher(), which is static, runs on another
    // thread and has no dispatcher to log through.
    for (const std::string &name : ScriptNames()) {
        auto key = m_scriptKeys.find(name);
        if (key == m_scriptKeys.end() || key->second.empty())
            LogError("No key for the editor script " + name);
    }
    // Waits if the task is still running. A shared_future can be read repeatedly, so each page
    // load gets its own copy; before SetScriptKeys there is no future and the list is empty.
    return m_scripts.valid() ? m_scripts.get() : Scripts();
}

WebBrowserController::Scripts
WebBrowserController::decipher(const std::map<std::string, std::string> &keys)
{
    Scripts scripts;
    const auto &names = ScriptNames();
    // A skipped script leaves no gap in the result, so a position there may differ from i; the
    // name stored with each text identifies it.
    for (size_t i = 0; i < names.size(); ++i) {
        auto key = keys.find(names[i]);
        if (key == keys.end() || key->second.empty())
            continue;
        std::string text = EncodeHelper::decryptBlowfish(
                EncodeHelper::decodeBase64(EditorScripts::kCipherText[i]), key->second,
                EditorScripts::kPlainLength[i]);
        // The script is 7-bit text that ends at its first NUL byte.
        const size_t nul = text.find('\0');
        if (nul != std::string::npos)
            text.resize(nul);
        scripts.emplace_back(names[i], text);
    }
    return scripts;
}

bool WebBrowserController::IsPageMessageAllowed(int controller, int method)
{
    // Built at the first call and kept, since the list never changes while the program runs.
    static const std::set<Pair> allowed = makeAllowList();
    return allowed.count({controller, method}) > 0;
}

std::string WebBrowserController::DispatchPageMessage(DispatcherManager *dispatcher,
                                                      const std::string &message)
{
    if (!dispatcher)
        return std::string();
    const Json::Value value = JsonHelper::ReadStringToJson(message);
    if (!value.isObject()) {
        logError(dispatcher, "Page message refused: not a JSON object");
        return std::string();
    }
    int controller = 0;
    int method = 0;
    if (!readCode(value, "controller", controller) || !readCode(value, "method", method)) {
        logError(dispatcher, "Page message refused: controller and method must be integers");
        return std::string();
    }
    // This check has to come before RouteMessage: past it, the page's message is handled like any
    // other.
    if (!IsPageMessageAllowed(controller, method)) {
        logError(dispatcher,
                 (boost::format("Page message refused: controller %1% method %2%") % controller
                  % method)
                         .str());
        return std::string();
    }
    // One string serves both ways: it carries the params into RouteMessage and holds the answer
    // afterwards.
    std::string text = JsonHelper::WriteJsonToString(JsonHelper::getMember(value, "params"));
    try {
        dispatcher->RouteMessage(controller, method, text);
    } catch (const std::exception &e) {
        // The page gets "" instead of the exception, and whatever the handler had left in text is
        // dropped.
        logError(dispatcher,
                 (boost::format("Exception in message %1%: %2%") % method % e.what()).str());
        return std::string();
    }
    return text;
}

std::string WebBrowserController::ScriptStringLiteral(const std::string &text)
{
    static const char hex[] = "0123456789abcdef";
    std::string out = "\"";
    out.reserve(text.size() + 16);
    for (size_t i = 0; i < text.size(); ++i) {
        // Unsigned, because bytes from 0x80 up could be negative as plain char and would then not
        // match 0xE2.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // U+2028 and U+2029 end a line in older script engines: E2 80 A8 / E2 80 A9.
        if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80
            && (static_cast<unsigned char>(text[i + 2]) == 0xA8
                || static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
            out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
            // Two more bytes are used up here and the loop's own step takes the third.
            i += 2;
            continue;
        }
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20 || c == 0x7F || c == '<' || c == '>') {
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 0x0F];
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += "\"";
    return out;
}

std::string WebBrowserController::PageCallScript(const std::string &request)
{
    // The wrapping function keeps f and r out of the page's globals. The {r: ...} object lets the
    // caller tell an answer of null from no answer, {u: 1}. A request {"method":14203} is passed
    // as the string "{\"method\":14203}", not as an object.
    return "(function () { var f = window.messageReceiver; if (typeof f !== 'function') "
           "return {u: 1}; var r = f("
            + ScriptStringLiteral(request) + "); return r === undefined ? {u: 1} : {r: r}; })()";
}

std::string WebBrowserController::CallPage(int method, const std::string &params)
{
    Json::Value request(Json::objectValue);
    request["method"] = method;
    // The params are JSON text already and go in as a string, so they are encoded a second time
    // and the receiver must parse them separately. SetElementsStyleSheet, for example, sends
    // method 14203 with its elementsCss object as such a string.
    if (!params.empty())
        request["params"] = params;
    return Route(WebBrowserController::SendMessageMessage, JsonHelper::WriteJsonToString(request));
}
