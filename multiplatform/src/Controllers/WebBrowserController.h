#pragma once

#include "MessageReceiver.h"

#include <future>
#include <map>
#include <string>
#include <utility>
#include <vector>

// The stored editor scripts, enciphered at build time from resources/editor-scripts (the
// generated source of the resources folder defines them). Index = evaluation order.
namespace EditorScripts {
extern const char *const kCipherText[6];
extern const unsigned long kPlainLength[6];
} // namespace EditorScripts

// The editor bridge: every native call into the editor page goes through 14100, the page's
// own calls come in through DispatchPageMessage. The platform subclass hosts the web view.
class WebBrowserController : public MessageReceiver
{
public:
    // Message types, one per handler (the controller code follows from the type).
    enum MessageType {
        SendMessageMessage = 14100,
        InitWebBrowserMessage = 14101,
        RefreshWebBrowserMessage = 14102,
        SetElementsStyleSheetMessage = 14103,
        UpdateLoadingMessage = 14104,
        StopLoadingMessage = 14105,
        StartLoadMessage = 14106,
        CopyBrowserMessage = 14107,
        CutBrowserMessage = 14108,
        PasteBrowserMessage = 14109,
        SelectAllBrowserMessage = 14110,
        DeleteBrowserMessage = 14111,
        ShowInspectorMessage = 14112,
        SetBrandedFooterOnLoadMessage = 14113,
    };

    // Page methods: the "method" of a SendMessageMessage request, answered by the editor page.
    enum PageMethod {
        GetEditorProjectData = 14201,
        SetEditorElementsCss = 14203,
        CopyEditorSelection = 14204,
        CutEditorSelection = 14205,
        PasteIntoEditor = 14206,
        DuplicateEditorElement = 14207,
        EditElementText = 14208,
        CanCopyEditorSelection = 14209,
        CanDeleteEditorSelection = 14210,
        CanPasteIntoEditor = 14211,
        CanDuplicateEditorElement = 14212,
        CanEditElementText = 14213,
        CanSelectAllInEditor = 14214,
        CanGoToEditorPanel = 14215,
        CanSelectParentElement = 14216,
        UndoEditorChange = 14217,
        RedoEditorChange = 14218,
        CanUndoEditorChange = 14219,
        CanRedoEditorChange = 14220,
        NotifyProjectSaved = 14221,
        DeleteEditorSelection = 14222,
        GetWebExportPages = 14225,
        GetEmailExportPages = 14226,
        RefreshEditorPages = 14227,
        ToggleEditorPreview = 14228,
        LoadEditorPage = 14229,
        NotifyPageDeleted = 14230,
        ActivateEditorPage = 14231,
        NotifyPageAdded = 14232,
        NotifyPageRenamed = 14233,
        GetEditorChanges = 14234,
        NotifyProjectDataSaved = 14235,
        NotifyPagesLoaded = 14236,
        GoToEditorPanel = 14237,
        GetSelectionParents = 14238,
        SelectParentElement = 14239,
        NotifyResourceRenamed = 14240,
        NotifyResourceRemoved = 14241,
        ActivateEditorToolbar = 14242,
        DeactivateEditorToolbar = 14243,
        CancelImageLinkUpdate = 14244,
        SetEditorFooter = 14245,
        GetEditorFooterType = 14246,
        RemoveEditorFooter = 14247,
        GetEditorFooters = 14248,
        GetEditorResourcesInUse = 14249,
        ShowStartupWizard = 14250,
        CloseStartupWizard = 14251,
        ShowWizardLoginFailed = 14252,
    };

    // Names of the stored scripts, in evaluation order.
    static const std::vector<std::string> &ScriptNames();

    explicit WebBrowserController(DispatcherManager *dispatcher);
    virtual ~WebBrowserController();

    virtual std::string InitWebBrowser(const std::string &request) = 0;
    virtual std::string SendMessage(const std::string &request) = 0;
    virtual std::string RefreshWebBrowser(const std::string &request) = 0;
    virtual std::string SetElementsStyleSheet(const std::string &request);
    virtual std::string StartLoad(const std::string &request);
    virtual std::string UpdateLoading(const std::string &request) = 0;
    virtual std::string StopLoading(const std::string &request) = 0;
    virtual std::string CopyBrowser(const std::string &request) = 0;
    virtual std::string CutBrowser(const std::string &request) = 0;
    virtual std::string PasteBrowser(const std::string &request) = 0;
    virtual std::string SelectAllBrowser(const std::string &request) = 0;
    virtual std::string DeleteBrowser(const std::string &request) = 0;
    virtual std::string ShowInspector(const std::string &request) = 0;
    virtual std::string SetBrandedFooterOnLoad(const std::string &request) = 0;

    using Scripts = std::vector<std::pair<std::string, std::string>>;

    // The keys of the stored scripts, by script name (read from postwright.conf by the
    // caller). Never logged. The scripts are deciphered from then on, beside the caller.
    void SetScriptKeys(const std::map<std::string, std::string> &keys);
    // The stored scripts deciphered, in evaluation order: (name, text). A script without a
    // key is left out and logged.
    Scripts DecipheredScripts();

    // A message of the page ({"controller", "method", "params"}) routed as the page's call:
    // the answer text, or "" for a refused message (logged with 19106).
    static std::string DispatchPageMessage(DispatcherManager *dispatcher,
                                           const std::string &message);
    // The (controller, method) pairs the page may route.
    static bool IsPageMessageAllowed(int controller, int method);
    // Script source that calls the page's messageReceiver with request as its one argument.
    // Evaluates to {u: 1} when the page gives no answer (undefined, or no such function) and
    // to {r: answer} otherwise.
    static std::string PageCallScript(const std::string &request);
    // text as a JavaScript string literal (JSON rules, U+2028 and U+2029 escaped too).
    static std::string ScriptStringLiteral(const std::string &text);

protected:
    // Routes 14100 with {"method": method} (+ "params" when not empty) to this bridge.
    std::string CallPage(int method, const std::string &params = std::string());

    std::string m_pendingFooterType = "none";
    bool m_firstLoad = true;

private:
    static Scripts decipher(const std::map<std::string, std::string> &keys);

    std::map<std::string, std::string> m_scriptKeys;
    // Deciphered once per set of keys; every page load evaluates the same texts.
    std::shared_future<Scripts> m_scripts;
};
