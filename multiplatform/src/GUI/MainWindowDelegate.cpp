/*
 * Builds the application around its main window and turns menu, toolbar and window events into
 * messages. The constructor sets up the form, creates the dispatcher and the controllers, wires
 * the actions and leaves the first project to a timer. From then on most handlers go through
 * route, which sends a numbered message with a JSON text and returns the answer, or through
 * pageCall, which wraps a call into the editor page in such a message. Edit actions first decide
 * between the page and a focused text field. Controllers use the dispatcher and the dialogs, so
 * destruction takes controllers, dispatcher and dialogs in that order.
 */
#include "MainWindowDelegate.h"

#include "AddExistingProfilesDelegate.h"
#include "AlertsController.h"
#include "AlertsDelegate.h"
#include "AppConfig.h"
#include "AppController.h"
#include "BrightfenResourcesController.h"
#include "CommMessagesController.h"
#include "CommMessagesDelegate.h"
#include "DispatcherManager.h"
#include "EmailServersController.h"
#include "EmailServersDelegate.h"
#include "ExportController.h"
#include "ExportDelegate.h"
#include "FileSystemController.h"
#include "FirstLaunchController.h"
#include "HelpController.h"
#include "HelpDelegate.h"
#include "JsonHelper.h"
#include "ListDelegate.h"
#include "ListsController.h"
#include "LoggerController.h"
#include "MainWindowController.h"
#include "MenuText.h"
#include "MessageCodes.h"
#include "MessageReceiver.h"
#include "MultipageController.h"
#include "MultipageDelegate.h"
#include "NetworkController.h"
#include "NewProjectController.h"
#include "OpenProjectController.h"
#include "PagesMenu.h"
#include "PreferencesController.h"
#include "PreviewController.h"
#include "ProfileDelegate.h"
#include "ProfilesController.h"
#include "ProjectController.h"
#include "PublishCancelTransferDelegate.h"
#include "PublishController.h"
#include "PublishSuccessDelegate.h"
#include "PublishTransferDelegate.h"
#include "QSGController.h"
#include "ResourcesController.h"
#include "S3UrlReplacerController.h"
#include "S3UrlReplacerDelegate.h"
#include "SaveActionsController.h"
#include "SaveActionsDelegate.h"
#include "SessionCredentials.h"
#include "SettingsController.h"
#include "SettingsDelegate.h"
#include "SmtpController.h"
#include "SmtpDelegate.h"
#include "SocialNotificationsDelegate.h"
#include "SocializeController.h"
#include "SplashController.h"
#include "SplashDelegate.h"
#include "WebBrowserController.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QWebView>
#include <cstdio>
#include <memory>

namespace {

namespace Codes = MessageCodes;

// A stored window counts as maximised when it falls short of the screen by fewer than this many
// pixels both in width and in height; see restoreRule.
const int kNearlyFullScreen = 100;
// Offset and size of the normal window beneath a restored maximised one: the geometry it returns
// to when the maximised state ends.
const int kMaximisedOffset = 10;
const int kMaximisedWidth = 1175;
const int kMaximisedHeight = 725;
const int kEndSpacerWidth = 5;
const int kSplashInterval = 5000;
const int kCustomMenuDelay = 10;
// Focus changes this soon after one that stored a window's values are ignored.
const int kFocusPause = 500;
const char kPageIcon[] = ":/App/images/toolbar-pages.png";

QWidget *expandingSpacer(QWidget *parent)
{
    auto *spacer = new QWidget(parent);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return spacer;
}

// The clipboard answers of the page: "response" as text, absent or another type as empty.
bool emptyResponse(const std::string &answer)
{
    return JsonHelper::getString(JsonHelper::readObject(answer), "response").empty();
}

// Takes every entry out of menu. The entries are deleted later: one of them may be the
// sender of the signal that led here.
void clearMenuEntries(QMenu *menu)
{
    // The loop runs over a copy of the entry list, as removeAction changes the menu's own. An
    // entry with another parent is taken out but not deleted, because it belongs to that parent.
    const QList<QAction *> entries = menu->actions();
    for (QAction *entry : entries) {
        menu->removeAction(entry);
        if (entry->parent() == menu)
            entry->deleteLater();
    }
}

} // namespace

MainWindowDelegate::MainWindowDelegate(QStringList arguments, QWidget *parent)
    : QMainWindow(parent)
{
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    m_ui.setupUi(this);
    m_ui.mainToolBar->lower();
    // hideToolBar parks the toolbar in this frame, so the frame itself must stay out of sight.
    m_ui.frameHidden->hide();

    // The dispatcher comes first because the controllers take it in their constructors and are
    // attached to it at once.
    m_dispatcher = new DispatcherManager();
    createControllers();

    connectActions();
    initPagesToolbar();
    initBrowserToolBar();
    initCustomMenu();
    layoutToolbar();

    setContextMenuPolicy(Qt::NoContextMenu);
    m_ui.menuDevelop->hide();
    m_ui.menuDevelop->menuAction()->setVisible(false);
    m_ui.actionInspector->setVisible(false);

    // Entry 0 is the program itself by convention, so a project file needs at least two entries.
    // Without one m_fileToOpen stays empty and openFileDefered starts a new project instead.
    if (arguments.size() >= 2)
        m_fileToOpen = arguments.at(1);

    // A zero timer fires once the event loop runs, so appReady finds the constructor finished.
    QTimer::singleShot(0, this, &MainWindowDelegate::appReady);

    // The log level is still off here, so this line is not written.
    route(LoggerController::LogErrorMessagesMessage, JsonHelper::messageText("App initialized"));
}

MainWindowDelegate::~MainWindowDelegate()
{
    // Page sub-menus have no Qt parent.
    clearPages();
    // The controllers go while the dispatcher still exists, since detaching needs it. The pointer
    // is then cleared because route tests it: a message sent from this window during the rest of
    // the teardown is dropped instead of reaching a deleted object. The dialogs go last, as
    // controllers were given pointers to them.
    destroyControllers();
    delete m_dispatcher;
    m_dispatcher = nullptr;
    destroyDialogs();
}

// Attaches a controller and records how to destroy it. The records keep the order of creation,
// which destroyControllers reverses, and the result of the attach, so that a code this receiver
// did not get is not detached later.
void MainWindowDelegate::adopt(int code, std::function<void()> destroy, MessageReceiver *receiver)
{
    const bool attached = m_dispatcher->AttachReceiver(code, receiver);
    m_controllers.push_back({code, attached, std::move(destroy), receiver});
}

void MainWindowDelegate::createControllers()
{
    // Attach order matters: a controller's constructor may route only to earlier rows.
    // The logger comes first: it also brings up the wxWidgets base library.
    DispatcherManager *d = m_dispatcher;
    attachController(Codes::LoggerController, new LoggerController(d));
    attachController(Codes::PreferencesController, new PreferencesController(d));
    // The hosted service's door: its task queue needs the wxWidgets base the logger started.
    m_network = attachController(Codes::NetworkController, new NetworkController(d));
    // The window and the network controller share this object. It is handed over before the later
    // controllers are built, since their constructors may already route messages to the network
    // controller.
    m_sessionCredentials = std::make_shared<SessionCredentials>();
    m_network->SetSessionCredentials(m_sessionCredentials);
    attachController(Codes::AppController, new AppController(d));
    attachController(Codes::ProjectController, new ProjectController(d));
    attachController(Codes::NewProjectController, new NewProjectController(d));

    // Dialogs that start-up does not show are built when first needed.
    auto pageManager =
            lazyDialog<MultipageDelegate>([this, d] { return new MultipageDelegate(d, this); });
    attachController(Codes::MultipageController, new MultipageController(pageManager, this, d));
    attachController(Codes::OpenProjectController, new OpenProjectController(d, this));

    auto *alerts = keepDialog(new AlertsDelegate(d, this));
    attachController(Codes::AlertsController, new AlertsController(alerts, d));
    auto exportDialog =
            lazyDialog<ExportDelegate>([this, d] { return new ExportDelegate(d, this); });
    attachController(Codes::ExportController, new ExportController(exportDialog, d));
    auto help = lazyDialog<HelpDelegate>([d] { return new HelpDelegate(d); });
    attachController(Codes::HelpController, new HelpController(help, d));
    auto save =
            lazyDialog<SaveActionsDelegate>([this, d] { return new SaveActionsDelegate(d, this); });
    attachController(Codes::SaveActionsController, new SaveActionsController(d, save));
    // Publishing: the confirmation is a window of its own; the transfer dialog asks it.
    auto cancelTransfer = lazyDialog<PublishCancelTransferDelegate>(
            [d] { return new PublishCancelTransferDelegate(d, nullptr); });
    // The two dialogs need each other. cancelTransfer.get() builds the confirmation if it does not
    // exist yet, the transfer dialog takes it in its constructor, and the confirmation then learns
    // about the transfer dialog. The captured LazyDialog is a copy that shares its slot, so this
    // is the same confirmation the publish controller receives below.
    auto transfer = lazyDialog<PublishTransferDelegate>([this, d, cancelTransfer] {
        auto *built = new PublishTransferDelegate(d, cancelTransfer.get(), this, this);
        cancelTransfer->setTransferDelegate(built);
        return built;
    });
    auto published = lazyDialog<PublishSuccessDelegate>(
            [this, d] { return new PublishSuccessDelegate(d, this); });
    attachController(Codes::PublishController,
                     new PublishController(d, transfer, published, cancelTransfer));
    // The sharing dialog's web view is built when the dialog is first asked for.
    attachController(
            Codes::SocializeController,
            new SocializeController(
                    [this] { return keepDialog(new SocialNotificationsDelegate(this)); }, d));
    // Built at once rather than lazily, because appReady shows the splash at start-up.
    auto *splash = keepDialog(new SplashDelegate(d, this));
    attachController(Codes::SplashController, new SplashController(splash, d));

    attachController(Codes::MainWindowController, new MainWindowController(d, this));
    attachController(Codes::QSGController, new QSGController(d));
    attachController(Codes::FirstLaunchController, new FirstLaunchController(d));
    auto *pacing = keepDialog(new CommMessagesDelegate(d, this));
    attachController(Codes::CommMessagesController, new CommMessagesController(pacing, d));

    // Recipients: profiles before lists (the lists' start-up step asks for the profiles).
    // The dialogs belong to the settings window once it exists (ProfilesController::
    // setColumnsSaver hands it the column layout); until then to this window.
    auto profileDialog = lazyDialog<ProfileDelegate>(
            [this, d] { return new ProfileDelegate(d, recipientDialogParent()); });
    m_profilesController = attachController(Codes::ProfilesController,
                                            new ProfilesController(profileDialog, nullptr, d));
    auto listDialog = lazyDialog<ListDelegate>(
            [this, d] { return new ListDelegate(d, recipientDialogParent()); });
    // Building this dialog also builds the list dialog when needed, as its constructor takes a
    // pointer to it.
    auto addProfilesDialog = lazyDialog<AddExistingProfilesDelegate>(
            [d, listDialog] { return new AddExistingProfilesDelegate(d, listDialog.get()); });
    attachController(Codes::ListsController, new ListsController(listDialog, addProfilesDialog, d));
    // E-mail sending: the server records with their dialog, then the sends.
    auto serversDialog = lazyDialog<EmailServersDelegate>(
            [this, d] { return new EmailServersDelegate(d, recipientDialogParent()); });
    attachController(Codes::EmailServersController, new EmailServersController(serversDialog, d));
    auto *sentDialog = keepDialog(new SmtpDelegate(d, this));
    attachController(Codes::SmtpController, new SmtpController(sentDialog, d));
    attachController(Codes::BrightfenResourcesController, new BrightfenResourcesController(d));
    attachController(Codes::S3UrlReplacerController,
                     new S3UrlReplacerController(new S3UrlReplacerDelegate(d, this), d));
}

void MainWindowDelegate::destroyControllers()
{
    // Work still running beside the GUI thread ends first: it may route messages. Then every
    // code is detached, so no destructor reaches a deleted receiver; then the controllers are
    // deleted in reverse order of creation, which leaves the logger (built first) for last.
    for (const OwnedController &owned : m_controllers)
        owned.receiver->Settle();
    for (const OwnedController &owned : m_controllers) {
        if (owned.attached)
            m_dispatcher->DeAttachReceiver(owned.code);
    }
    for (auto it = m_controllers.rbegin(); it != m_controllers.rend(); ++it)
        it->destroy();
    m_controllers.clear();
}

// The entries are QPointers, which turn null when their object is deleted elsewhere. A dialog that
// went with its parent earlier in this loop is therefore not deleted twice; deleting null does
// nothing.
void MainWindowDelegate::destroyDialogs()
{
    // Dialogs parented to the window would go with it; those without a parent would not.
    for (QPointer<QObject> &dialog : m_dialogs)
        delete dialog.data();
    m_dialogs.clear();
}

// Sends a message and returns the text as the receiver left it. RouteMessage works on the text in
// place, so a copy is passed and the caller's request stays untouched. When nothing rewrites the
// text, or there is no dispatcher, the request itself comes back; callers therefore look for a
// named field in the answer.
std::string MainWindowDelegate::route(int type, const std::string &request)
{
    std::string text = request;
    if (m_dispatcher)
        m_dispatcher->RouteMessage(type, text);
    return text;
}

std::string MainWindowDelegate::pageCall(int method)
{
    Json::Value request(Json::objectValue);
    request["method"] = method;
    return route(WebBrowserController::SendMessageMessage, JsonHelper::WriteJsonToString(request));
}

// The parameters travel as a string that holds JSON, not as a nested object: an object with focus
// set to true becomes a text inside "params". The overload without parameters leaves the field out
// altogether, which differs from passing a null value here.
std::string MainWindowDelegate::pageCall(int method, const Json::Value &params)
{
    Json::Value request(Json::objectValue);
    request["method"] = method;
    request["params"] = JsonHelper::WriteJsonToString(params);
    return route(WebBrowserController::SendMessageMessage, JsonHelper::WriteJsonToString(request));
}

bool MainWindowDelegate::pageQuery(int method)
{
    return JsonHelper::getBool(JsonHelper::readObject(pageCall(method)), "response");
}

void MainWindowDelegate::connectActions()
{
    Ui_MainWindowClass &ui = m_ui;
    // One table serves the handlers that take no argument; connect drops the checked flag that
    // triggered carries. Entries created at run time, such as recent projects, browsers and pages,
    // are connected where they are made, because their handlers need the entry's data.
    const std::pair<QAction *, void (MainWindowDelegate::*)()> handlers[] = {
            {ui.actionNewBlank, &MainWindowDelegate::newBlankProject},
            {ui.actionNew, &MainWindowDelegate::newProject},
            {ui.actionOpen, &MainWindowDelegate::openProject},
            {ui.actionExportAsEmail, &MainWindowDelegate::exportProjectAsEmail},
            {ui.actionSave, &MainWindowDelegate::saveProject},
            {ui.actionSave_As, &MainWindowDelegate::saveProjectAs},
            {ui.actionRevert_to_Saved_File, &MainWindowDelegate::revertToSaved},
            {ui.actionUndo, &MainWindowDelegate::undoAction},
            {ui.actionRedo, &MainWindowDelegate::redoAction},
            {ui.actionCut, &MainWindowDelegate::cutAction},
            {ui.actionCopy, &MainWindowDelegate::copyAction},
            {ui.actionPaste, &MainWindowDelegate::pasteAction},
            {ui.actionDuplicate, &MainWindowDelegate::duplicateAction},
            {ui.actionEditText, &MainWindowDelegate::editTextAction},
            {ui.actionDelete, &MainWindowDelegate::deleteAction},
            {ui.actionSelectAll, &MainWindowDelegate::selectAllAction},
            {ui.actionHideToolBar, &MainWindowDelegate::hideToolBar},
            {ui.actionEnter_Full_Screen, &MainWindowDelegate::setFullScreen},
            {ui.actionSettings, &MainWindowDelegate::showSettingsWindow},
            {ui.actionProfiles, &MainWindowDelegate::showProfiles},
            {ui.actionLists, &MainWindowDelegate::showLists},
            {ui.actionResources, &MainWindowDelegate::showResources},
            {ui.actionPreferences, &MainWindowDelegate::showPreferencesWindow},
            {ui.actionDefaultPreview, &MainWindowDelegate::openDefaultPreviewBrowser},
            {ui.actionPreview, &MainWindowDelegate::previewMode},
            {ui.actionSendEmail, &MainWindowDelegate::sendEmail},
            {ui.actionLayoutPanel, &MainWindowDelegate::goToLayoutPanelAction},
            {ui.actionElementsPanel, &MainWindowDelegate::goToElementsPanelAction},
            {ui.actionPropertiesPanel, &MainWindowDelegate::goToPropertiesPanelAction},
            {ui.actionAddBlankPage, &MainWindowDelegate::addBlankPage},
            {ui.actionDuplicatePage, &MainWindowDelegate::duplicatePage},
            {ui.actionShowPages, &MainWindowDelegate::showPagesManager},
            {ui.actionGuideHelp, &MainWindowDelegate::openQSG},
            {ui.actionShowStartupWizard, &MainWindowDelegate::showStartupWizard},
            {ui.actionShare_App, &MainWindowDelegate::shareApp},
            {ui.actionFeature_Request, &MainWindowDelegate::featureRequest},
            {ui.actionHuman_Support, &MainWindowDelegate::humanSupport},
            {ui.actionAbout, &MainWindowDelegate::showAboutWindow},
    };
    for (const auto &entry : handlers)
        connect(entry.first, &QAction::triggered, this, entry.second);

    // The menus are validated just before they open, so their entries match the project and the
    // page at that moment.
    connect(ui.menuFile, &QMenu::aboutToShow, this, &MainWindowDelegate::validateMenuFileItems);
    connect(ui.menuEdit, &QMenu::aboutToShow, this, &MainWindowDelegate::validateMenuEditItems);
    connect(ui.menuActions, &QMenu::aboutToShow, this,
            &MainWindowDelegate::validateMenuActionsItems);

    connect(ui.mainToolBar, &CustomToolbar::activateToolbar, this,
            &MainWindowDelegate::activateToolbar);
    connect(ui.mainToolBar, &CustomToolbar::deactivateToolbar, this,
            &MainWindowDelegate::deactivateToolbar);
    connect(ui.mainToolBar, &QToolBar::visibilityChanged, this,
            &MainWindowDelegate::updateHideToolbarMenuItem);
}

void MainWindowDelegate::initPagesToolbar()
{
    m_pagesButton = new QToolButton(m_ui.mainToolBar);
    m_pagesButton->setText(" Variations ");
    m_pagesButton->setObjectName("PagesButton");
    m_pagesButton->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_pagesButton->setIcon(QIcon(":/App/toolbar/toolbar-pages.png"));
    m_pagesButton->setMenu(m_ui.menuPages);
    m_pagesButton->setPopupMode(QToolButton::MenuButtonPopup);
    // The returned action stands for the button in the toolbar. Qt shows or hides a widget in a
    // toolbar through this action, not through the widget.
    m_pagesButtonAction = m_ui.mainToolBar->insertWidget(m_ui.actionPreview, m_pagesButton);
    // The button part opens the same menu as its arrow.
    connect(m_pagesButton, &QToolButton::clicked, this, &MainWindowDelegate::showPagesMenu);
}

void MainWindowDelegate::initBrowserToolBar()
{
    // addBrowser puts its entries into this menu as well as into the Preview menu, so the menu has
    // to exist before the browsers are set up in initControllers.
    m_browsersMenu = new QMenu(this);
    m_previewOnButton = new QToolButton(m_ui.mainToolBar);
    m_previewOnButton->setText("Preview on...");
    m_previewOnButton->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_previewOnButton->setIcon(QIcon(":/App/images/toolbar/toolbar-preview-on-selected.png"));
    m_previewOnButton->setMenu(m_browsersMenu);
    m_previewOnButton->setPopupMode(QToolButton::MenuButtonPopup);
    m_ui.mainToolBar->insertWidget(m_ui.actionExportAsEmail, m_previewOnButton);
    m_browsersMenu->addAction(m_ui.actionDefaultPreview);
    // Unlike the pages button, the button part acts at once with the default preview; the arrow
    // opens the list of browsers.
    connect(m_previewOnButton, &QToolButton::clicked, this,
            &MainWindowDelegate::openDefaultPreviewBrowser);
}

// The context menu holds the same QAction objects and submenus as the menu bar. Enabling or
// disabling them in the validate methods therefore takes effect here too, and
// prepareShowCustomMenu validates before the menu opens.
void MainWindowDelegate::initCustomMenu()
{
    m_customMenu = new QMenu(this);
    m_customMenu->addAction(m_ui.actionCut);
    m_customMenu->addAction(m_ui.actionCopy);
    m_customMenu->addAction(m_ui.actionPaste);
    m_customMenu->addSeparator();
    m_customMenu->addAction(m_ui.actionDuplicate);
    m_customMenu->addAction(m_ui.actionEditText);
    m_customMenu->addAction(m_ui.actionDelete);
    m_customMenu->addSeparator();
    m_customMenu->addMenu(m_ui.menuGo_To);
    m_customMenu->addSeparator();
    m_customMenu->addMenu(m_ui.menuSelect);
}

// The two expanding spacers share the free width, which splits the bar into three groups: the
// buttons before Resources, those from Resources up to Profiles, and the rest from Profiles on.
// The narrow fixed widget keeps a small margin at the end.
void MainWindowDelegate::layoutToolbar()
{
    QToolBar *bar = m_ui.mainToolBar;
    bar->insertWidget(m_ui.actionResources, expandingSpacer(bar));
    bar->insertWidget(m_ui.actionProfiles, expandingSpacer(bar));
    auto *end = new QWidget(bar);
    end->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    end->setMinimumWidth(kEndSpacerWidth);
    end->setMaximumWidth(kEndSpacerWidth);
    bar->addWidget(end);
}

// The order of the chain matters twice: a step may rely on the controllers started before it, and
// it receives the text the previous step left. A new step therefore has to cope with its
// predecessor's answer and leave something its successor accepts.
void MainWindowDelegate::initControllers()
{
    // One text runs through the chain: each answer is the next request.
    static const int chain[] = {
            PreferencesController::InitSettingsMessage,
            LoggerController::InitLoggerControllerMessage,
            MainWindowController::RefreshRecentsMenuMessage,
            WebBrowserController::InitWebBrowserMessage,
            PreviewController::InitBrowsersInfoMessage,
            EmailServersController::InitEmailServersMessage,
            ProfilesController::InitProfilesMessage,
            ListsController::InitListsMessage,
            NewProjectController::InitNewProjectMessage,
            SmtpController::InitSmptControllerMessage,
            CommMessagesController::InitCommunicationMessagesMessage,
    };
    std::string text;
    for (const int type : chain)
        m_dispatcher->RouteMessage(type, text);
    // The sample opens next unless a project file was given: its files are made ready while
    // the window is shown.
    if (!fileExists(m_fileToOpen))
        route(NewProjectController::PrepareSampleProjectMessage);
    // Comes after the chain, because the stored geometry is asked from the preferences controller
    // that the first step initialises.
    setWindowPreferences();
}

// Decides how a stored geometry comes back. On a 1920 by 1080 screen at 0,0 a window of 1900 by
// 1000 lacks 20 and 80 pixels, both under 100, and is maximised. One of 1200 by 800 at 100,100
// ends at 1300 and 900, fits, and is used as stored. The same window at 900,100 would end at 2100,
// past the right edge, so the form's own geometry stays.
MainWindowDelegate::RestoredGeometry MainWindowDelegate::restoreRule(const QRect &stored,
                                                                     const QRect &screen)
{
    if (screen.width() - stored.width() < kNearlyFullScreen
        && screen.height() - stored.height() < kNearlyFullScreen) {
        return {RestoredGeometry::Maximised,
                QRect(stored.left() + kMaximisedOffset, stored.top() + kMaximisedOffset,
                      kMaximisedWidth, kMaximisedHeight)};
    }
    // QRect::right() is left + width - 1, so a 1920 pixel wide screen at 0 reports 1919. Adding 1
    // gives the true edge, and a window that ends exactly there still fits.
    if (stored.left() + stored.width() <= screen.right() + 1
        && stored.top() + stored.height() <= screen.bottom() + 1) {
        return {RestoredGeometry::AsStored, stored};
    }
    return {RestoredGeometry::FormGeometry, QRect()};
}

void MainWindowDelegate::setWindowPreferences()
{
    Json::Value request(Json::objectValue);
    request["winId"] = 0;
    const Json::Value answer = JsonHelper::readObject(route(
            PreferencesController::GetWindowInfoMessage, JsonHelper::WriteJsonToString(request)));
    // Without a stored size (no preferences store) the form's geometry stays.
    if (!JsonHelper::hasInt(answer, "width") || !JsonHelper::hasInt(answer, "height"))
        return;
    const QRect stored(JsonHelper::getInt(answer, "leftPos"), JsonHelper::getInt(answer, "topPos"),
                       JsonHelper::getInt(answer, "width"), JsonHelper::getInt(answer, "height"));
    if (stored.width() <= 0 || stored.height() <= 0)
        return;

    // A point on no screen (a monitor that has gone) is judged against the primary screen.
    QScreen *screen = QGuiApplication::screenAt(stored.topLeft());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;

    const RestoredGeometry rule = restoreRule(stored, screen->geometry());
    switch (rule.kind) {
    case RestoredGeometry::Maximised:
        // The geometry is set before the state, so the window has a normal size to return to from
        // the maximised one.
        setGeometry(rule.rect);
        setWindowState(windowState() | Qt::WindowMaximized);
        break;
    case RestoredGeometry::AsStored:
        setGeometry(rule.rect);
        break;
    case RestoredGeometry::FormGeometry:
        break;
    }
}

// Sends the current geometry to the preferences, under the same winId 0 that setWindowPreferences
// asks for. geometry() leaves out the window frame and setGeometry does too, so the position does
// not creep from run to run. The maximised state is not sent: a client area of 1920 by 1017 on a
// 1920 by 1080 screen is recognised by its size in restoreRule.
void MainWindowDelegate::getWindowPreferences()
{
    const QRect client = geometry();
    Json::Value request(Json::objectValue);
    request["winId"] = 0;
    request["topPos"] = client.top();
    request["leftPos"] = client.left();
    request["width"] = client.width();
    request["height"] = client.height();
    route(PreferencesController::SetWindowInfoMessage, JsonHelper::WriteJsonToString(request));
}

void MainWindowDelegate::appReady()
{
    // The trace is connected before anything else, so that it does not miss the first load. The
    // project opens from a further zero timer, which lets this method return to the event loop
    // once the splash request has been sent.
    traceEditorPageLoaded();
    Json::Value request(Json::objectValue);
    request["interval"] = kSplashInterval;
    route(SplashController::ShowSplashModeMessage, JsonHelper::WriteJsonToString(request));
    QTimer::singleShot(0, this, &MainWindowDelegate::openFileDefered);
}

void MainWindowDelegate::traceEditorPageLoaded()
{
    if (qEnvironmentVariableIsEmpty("POSTWRIGHT_STARTUP_TRACE"))
        return;
    auto *view = findChild<QWebView *>();
    if (!view)
        return;
    // The slot has to disconnect itself after the first load, but its connection is known only
    // when connect returns. The shared pointer bridges that: the lambda holds a copy of it, and
    // the assignment fills it in afterwards. Later page loads write nothing.
    auto first = std::make_shared<QMetaObject::Connection>();
    *first = connect(view, &QWebView::loadFinished, this, [first](bool ok) {
        QObject::disconnect(*first);
        // Written once the work the load itself set off has run.
        QTimer::singleShot(0, [ok] {
            std::fprintf(stderr,
                         ok ? "Postwright: editor page loaded\n"
                            : "Postwright: editor page failed to load\n");
            std::fflush(stderr);
        });
    });
}

void MainWindowDelegate::openFileDefered()
{
    // A path given at start-up that does not exist is treated like no path: the new project is
    // applied and no message is shown from here.
    const bool exists = fileExists(m_fileToOpen);
    if (!m_fileToOpen.isEmpty() && exists) {
        Json::Value request(Json::objectValue);
        request["path"] = m_fileToOpen.toStdString();
        request["external"] = true;
        route(AppController::OpenFinderProjectActionMessage,
              JsonHelper::WriteJsonToString(request));
        return;
    }
    route(NewProjectController::NewProjectApplyMessage);
}

bool MainWindowDelegate::fileExists(const QString &path)
{
    Json::Value request(Json::objectValue);
    request["path"] = path.toStdString();
    const Json::Value answer = JsonHelper::readObject(
            route(FileSystemController::FileExistsMessage, JsonHelper::WriteJsonToString(request)));
    return JsonHelper::getBool(answer, "exists");
}

// Opens a project in the running application with the same message as the start-up file; an empty
// or missing path is ignored without a message.
void MainWindowDelegate::openExternalFile(const QString &path)
{
    const bool exists = fileExists(path);
    if (path.isEmpty() || !exists)
        return;
    Json::Value request(Json::objectValue);
    request["path"] = path.toStdString();
    request["external"] = true;
    route(AppController::OpenFinderProjectActionMessage, JsonHelper::WriteJsonToString(request));
}

// Ends the event loop directly. No close event is sent on this way, so closeEvent does not ask
// about unsaved changes a second time.
void MainWindowDelegate::exitApp()
{
    QCoreApplication::exit(0);
}

QMenu *MainWindowDelegate::createPopupMenu()
{
    QMenu *menu = QMainWindow::createPopupMenu();
    // QMainWindow returns null when it has no toolbar or dock widget to list.
    if (menu && !menu->actions().isEmpty())
        menu->actions().first()->setIconText("Show Toolbar");
    return menu;
}

void MainWindowDelegate::closeEvent(QCloseEvent *event)
{
    const Json::Value answer =
            JsonHelper::readObject(route(ProjectController::IsThereChangesDataMessage));
    // The geometry is stored before the branch: with unsaved changes the close is refused here,
    // and the program may then end through exitApp without coming back to this method.
    getWindowPreferences();
    if (JsonHelper::getBool(answer, "changes")) {
        // The save-then-exit flow decides; it ends in exitApp when the user goes on.
        event->ignore();
        route(AppController::SaveProjectAndExitActionMessage);
        return;
    }
    route(FileSystemController::CleanTempFolderMessage);
    event->accept();
    // Cleared only when the window really closes; a refused close leaves the program running.
    m_running = false;
}

void MainWindowDelegate::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) {
        // The text follows the actual state of the window, so it is also right when the change
        // came from the system and not from setFullScreen.
        m_ui.actionEnter_Full_Screen->setText(isFullScreen() ? "Exit Full Screen"
                                                             : "Enter Full Screen");
    }
}

// ---- Window forward, focus and the edit target ----

void MainWindowDelegate::windowForward()
{
    show();
    raise();
    // Raising alone changes the stacking order. The window also has to be active, because
    // isMainWindowActive decides whether the Edit actions go to the page.
    activateWindow();
    setFocus(Qt::OtherFocusReason);
}

// False as soon as one of the program's dialogs is active or the program is in the background. The
// Edit actions then leave the page alone and look for a focused text field.
bool MainWindowDelegate::isMainWindowActive() const
{
    return QApplication::activeWindow() == this;
}

QWidget *MainWindowDelegate::focusedTextField() const
{
    QWidget *focus = QApplication::focusWidget();
    if (!focus)
        return nullptr;
    // The exact class only: a subclass may not behave as a plain text field.
    const QByteArray name = focus->metaObject()->className();
    // With these two names accepted, the callers need to try just two casts, first QLineEdit and
    // then QPlainTextEdit.
    if (name == "QLineEdit" || name == "QPlainTextEdit")
        return focus;
    return nullptr;
}

void MainWindowDelegate::focusChanged(QWidget *old, QWidget *now)
{
    // Set while the settings are being saved and for kFocusPause milliseconds after. During that
    // time focus changes are dropped completely, including the refresh of the Edit entries at the
    // end.
    if (m_focusHandled)
        return;
    // Focus leaving the settings window (for another window or none) stores its values; a
    // dialog of the settings window taking the focus does not.
    SettingsDelegate *settings = settingsWindow();
    // Climbs the chain of QObject parents, which also crosses window borders: a field in a dialog
    // owned by the settings window leads through that dialog to the settings window and counts as
    // inside. A null object gives false.
    const auto inside = [settings](const QObject *object) {
        for (; object; object = object->parent()) {
            if (object == settings)
                return true;
        }
        return false;
    };
    // Saves when the focus was inside the settings window and no longer is. A null old means that
    // no widget had the focus before, so there is nothing to store. A null now, as when another
    // program comes to the front, counts as leaving and does save.
    if (settings && old && inside(old) && !(now && inside(now))) {
        if (now && inside(now->window()->parent()))
            return;
        // Set first: the address warning of saveData moves the focus again.
        m_focusHandled = true;
        settings->saveData();
        // The flag is released by a timer and not right here, so focus events that are still to
        // arrive from the save or its warning find it set.
        QTimer::singleShot(kFocusPause, this, &MainWindowDelegate::focusChangedTreatedSignal);
    }
    // The Edit entries follow the focus: editor page, a text field, or nothing.
    validateMenuEditItems();
}

void MainWindowDelegate::focusChangedTreatedSignal()
{
    m_focusHandled = false;
}

// ---- File menu ----

void MainWindowDelegate::newBlankProject()
{
    route(AppController::NewBlankProjectActionMessage);
    windowForward();
}

void MainWindowDelegate::newProject()
{
    route(AppController::NewProjectActionMessage);
    windowForward();
}

void MainWindowDelegate::openProject()
{
    route(AppController::OpenProjectActionMessage);
    windowForward();
}

void MainWindowDelegate::openRecentProject()
{
    // The entry that was clicked is known only through sender(), which is null when this method is
    // called directly instead of by a signal; nothing is opened then. The project's id was put
    // into the entry's data by addRecentProject.
    auto *entry = qobject_cast<QAction *>(sender());
    if (!entry)
        return;
    Json::Value request(Json::objectValue);
    request["id"] = entry->data().toInt();
    route(AppController::OpenRecentProjectActionMessage, JsonHelper::WriteJsonToString(request));
    windowForward();
}

void MainWindowDelegate::exportProjectAsEmail()
{
    route(AppController::ExportAsEmailActionMessage);
}

void MainWindowDelegate::saveProject()
{
    route(AppController::SaveProjectActionMessage);
}

void MainWindowDelegate::saveProjectAs()
{
    route(AppController::SaveAsProjectActionMessage);
    windowForward();
}

void MainWindowDelegate::revertToSaved()
{
    route(AppController::RevertProjectActionMessage);
}

void MainWindowDelegate::addRecentProject(const int &id, const std::string &text)
{
    QAction *entry =
            m_ui.menuOpen_Recents->addAction(MenuText::literal(QString::fromUtf8(text.c_str())));
    entry->setData(id);
    connect(entry, &QAction::triggered, this, &MainWindowDelegate::openRecentProject);
}

void MainWindowDelegate::clearRecentProjects()
{
    clearMenuEntries(m_ui.menuOpen_Recents);
}

// ---- Edit menu ----

void MainWindowDelegate::undoAction()
{
    // With the main window active the page does the work, and both menus are checked again because
    // one step back changes what can be undone, redone or selected. Otherwise the focused text
    // field of the active window undoes its own last edit; without such a field nothing happens.
    if (isMainWindowActive()) {
        pageCall(WebBrowserController::UndoEditorChange);
        validateMenuEditItems();
        validateMenuActionsItems();
    } else if (QWidget *field = focusedTextField()) {
        if (auto *line = qobject_cast<QLineEdit *>(field))
            line->undo();
        else if (auto *text = qobject_cast<QPlainTextEdit *>(field))
            text->undo();
    }
}

void MainWindowDelegate::redoAction()
{
    if (isMainWindowActive()) {
        pageCall(WebBrowserController::RedoEditorChange);
        validateMenuEditItems();
        validateMenuActionsItems();
    } else if (QWidget *field = focusedTextField()) {
        if (auto *line = qobject_cast<QLineEdit *>(field))
            line->redo();
        else if (auto *text = qobject_cast<QPlainTextEdit *>(field))
            text->redo();
    }
}

void MainWindowDelegate::cutAction()
{
    if (isMainWindowActive()) {
        // The page declines with an empty answer: the web view's own command runs.
        if (emptyResponse(pageCall(WebBrowserController::CutEditorSelection)))
            route(WebBrowserController::CutBrowserMessage);
    } else if (QWidget *field = focusedTextField()) {
        if (auto *line = qobject_cast<QLineEdit *>(field))
            line->cut();
        else if (auto *text = qobject_cast<QPlainTextEdit *>(field))
            text->cut();
    }
}

void MainWindowDelegate::copyAction()
{
    if (isMainWindowActive()) {
        // As with cutting, an empty answer hands the job to the web view's own command.
        if (emptyResponse(pageCall(WebBrowserController::CopyEditorSelection)))
            route(WebBrowserController::CopyBrowserMessage);
    } else if (QWidget *field = focusedTextField()) {
        if (auto *line = qobject_cast<QLineEdit *>(field))
            line->copy();
        else if (auto *text = qobject_cast<QPlainTextEdit *>(field))
            text->copy();
    }
}

void MainWindowDelegate::pasteAction()
{
    if (isMainWindowActive()) {
        if (emptyResponse(pageCall(WebBrowserController::PasteIntoEditor)))
            route(WebBrowserController::PasteBrowserMessage);
    } else if (QWidget *field = focusedTextField()) {
        if (auto *line = qobject_cast<QLineEdit *>(field))
            line->paste();
        else if (auto *text = qobject_cast<QPlainTextEdit *>(field))
            text->paste();
    }
}

void MainWindowDelegate::duplicateAction()
{
    // Works on page elements, so there is no counterpart for text fields and the action is ignored
    // while another window is active.
    if (!isMainWindowActive())
        return;
    pageCall(WebBrowserController::DuplicateEditorElement);
    validateMenuEditItems();
    validateMenuActionsItems();
}

void MainWindowDelegate::editTextAction()
{
    if (!isMainWindowActive())
        return;
    pageCall(WebBrowserController::EditElementText);
    validateMenuEditItems();
    validateMenuActionsItems();
}

void MainWindowDelegate::deleteAction()
{
    if (isMainWindowActive()) {
        // The page is asked again at the moment of deletion, since the entry's enabled state may
        // date from an earlier selection. Without this test an empty answer from the page would
        // set off the web view's own delete.
        if (!pageQuery(WebBrowserController::CanDeleteEditorSelection))
            return;
        if (emptyResponse(pageCall(WebBrowserController::DeleteEditorSelection)))
            route(WebBrowserController::DeleteBrowserMessage);
    } else if (auto *line = qobject_cast<QLineEdit *>(focusedTextField())) {
        // QLineEdit::del removes the selected text or, without a selection, the character to the
        // right of the cursor.
        line->del();
    }
}

void MainWindowDelegate::selectAllAction()
{
    if (isMainWindowActive()) {
        // Goes straight to the web view; unlike cut, copy and paste, the page is not asked to
        // handle it first.
        route(WebBrowserController::SelectAllBrowserMessage);
    } else if (QWidget *field = focusedTextField()) {
        if (auto *line = qobject_cast<QLineEdit *>(field))
            line->selectAll();
        else if (auto *text = qobject_cast<QPlainTextEdit *>(field))
            text->selectAll();
    }
}

// ---- Menu validation ----

void MainWindowDelegate::validateMenuFileItems()
{
    const Json::Value changes =
            JsonHelper::readObject(route(ProjectController::IsThereChangesDataMessage));
    m_ui.actionSave->setEnabled(JsonHelper::getBool(changes, "changes"));

    // Reverting needs a saved file to go back to and a difference from it. A project with changes
    // that was never saved can thus be saved but not reverted, and one saved without later changes
    // allows neither.
    const std::string savedAnswer = route(ProjectController::IsAlreadySavedDataMessage);
    const bool saved = JsonHelper::getBool(JsonHelper::readObject(savedAnswer), "saved");
    const bool changed =
            JsonHelper::getBool(JsonHelper::readObject(route(
                                        ProjectController::IsThereChangesDataMessage, savedAnswer)),
                                "changes");
    m_ui.actionRevert_to_Saved_File->setEnabled(saved && changed);
}

void MainWindowDelegate::validateMenuEditItems()
{
    const QList<QAction *> entries = m_ui.menuEdit->actions();
    if (isMainWindowActive()) {
        // Menu order; Cut and Copy each ask the same question.
        const std::pair<QAction *, int> queries[] = {
                {m_ui.actionUndo, WebBrowserController::CanUndoEditorChange},
                {m_ui.actionRedo, WebBrowserController::CanRedoEditorChange},
                {m_ui.actionCut, WebBrowserController::CanCopyEditorSelection},
                {m_ui.actionCopy, WebBrowserController::CanCopyEditorSelection},
                {m_ui.actionPaste, WebBrowserController::CanPasteIntoEditor},
                {m_ui.actionDuplicate, WebBrowserController::CanDuplicateEditorElement},
                {m_ui.actionEditText, WebBrowserController::CanEditElementText},
                {m_ui.actionDelete, WebBrowserController::CanDeleteEditorSelection},
                {m_ui.actionSelectAll, WebBrowserController::CanSelectAllInEditor},
        };
        // Walks the menu and asks the page one question per known entry, waiting for each answer.
        // An entry that is not in the table, such as a separator, keeps its state, so a new Edit
        // action needs a row above to follow the page.
        for (QAction *entry : entries) {
            for (const auto &query : queries) {
                if (query.first == entry)
                    entry->setEnabled(pageQuery(query.second));
            }
        }
        return;
    }
    // With another window active there is no question to the page: the whole menu is on when a
    // text field has the focus and off otherwise.
    const bool textField = focusedTextField() != nullptr;
    for (QAction *entry : entries)
        entry->setEnabled(textField);
}

void MainWindowDelegate::validateMenuActionsItems()
{
    // The Select submenu is rebuilt before the states are set, so its entries belong to the
    // current selection. The two submenus are recognised by their menu pointer, and as the context
    // menu shows the same submenus, the states set here apply there as well.
    refreshSelectMenu();
    const QList<QAction *> entries = m_ui.menuActions->actions();
    for (QAction *entry : entries) {
        if (entry->menu() == m_ui.menuGo_To) {
            const bool enabled = pageQuery(WebBrowserController::CanGoToEditorPanel);
            entry->setEnabled(enabled);
            for (QAction *panel : m_ui.menuGo_To->actions())
                panel->setEnabled(enabled);
        } else if (entry->menu() == m_ui.menuSelect) {
            entry->setEnabled(pageQuery(WebBrowserController::CanSelectParentElement));
        }
    }
}

void MainWindowDelegate::refreshSelectMenu()
{
    clearMenuEntries(m_ui.menuSelect);
    const Json::Value parents = JsonHelper::getArray(
            JsonHelper::readObject(pageCall(WebBrowserController::GetSelectionParents)),
            "selectionParents");
    // The name is stored in the entry's data beside the label. selectParent sends back that stored
    // name, since the label has passed through MenuText::literal and may differ from it.
    for (Json::ArrayIndex i = 0; i < parents.size(); ++i) {
        const QString name = QString::fromUtf8(JsonHelper::stringAt(parents, i).c_str());
        QAction *entry = m_ui.menuSelect->addAction(MenuText::literal(name));
        entry->setData(name);
        connect(entry, &QAction::triggered, this, &MainWindowDelegate::selectParent);
    }
}

// ---- View menu and toolbar ----

void MainWindowDelegate::hideToolBar()
{
    QToolBar *bar = m_ui.mainToolBar;
    // Hiding takes the bar out of the window's layout and then moves it into the hidden frame.
    // Showing goes the other way round: the bar becomes a child of the window again before it is
    // added to the top area.
    if (bar->isVisible()) {
        bar->hide();
        removeToolBar(bar);
        bar->setParent(m_ui.frameHidden);
    } else {
        bar->setParent(this);
        addToolBar(Qt::TopToolBarArea, bar);
        bar->show();
    }
}

void MainWindowDelegate::updateHideToolbarMenuItem(bool visible)
{
    m_ui.actionHideToolBar->setText(visible ? "Hide Toolbar" : "Show Toolbar");
    raise();
    activateWindow();
}

void MainWindowDelegate::setFullScreen()
{
    // Flips the full-screen bit alone, so a window that was maximised before is maximised again
    // afterwards.
    setWindowState(windowState() ^ Qt::WindowFullScreen);
}

void MainWindowDelegate::showPagesMenu()
{
    m_pagesButton->showMenu();
}

void MainWindowDelegate::activateToolbar()
{
    // "params" is the text of JSON null.
    pageCall(WebBrowserController::ActivateEditorToolbar, Json::Value());
}

void MainWindowDelegate::deactivateToolbar(bool focus)
{
    Json::Value params(Json::objectValue);
    params["focus"] = focus;
    pageCall(WebBrowserController::DeactivateEditorToolbar, params);
}

// ---- Actions menu ----

void MainWindowDelegate::routeSettingsView(int view)
{
    // Two messages in a fixed order: the settings are set first, then the window is asked for with
    // the view it should open on.
    route(SettingsController::SetSettingsMessage);
    Json::Value request(Json::objectValue);
    request["view"] = view;
    route(SettingsController::ShowSettingsWindowMessage, JsonHelper::WriteJsonToString(request));
}

void MainWindowDelegate::showProfiles()
{
    routeSettingsView(SettingsController::ProfilesView);
}

void MainWindowDelegate::showLists()
{
    routeSettingsView(SettingsController::ListsView);
}

void MainWindowDelegate::showResources()
{
    route(ResourcesController::ShowResourcesWindowMessage);
    // The resources window may have become the active one, which changes where the Edit actions
    // go.
    validateMenuEditItems();
}

void MainWindowDelegate::openDefaultPreviewBrowser()
{
    Json::Value request(Json::objectValue);
    request["title"] = "";
    route(PreviewController::RunPreviewInBrowserMessage, JsonHelper::WriteJsonToString(request));
}

void MainWindowDelegate::openPreviewBrowser()
{
    auto *entry = qobject_cast<QAction *>(sender());
    if (!entry)
        return;
    Json::Value request(Json::objectValue);
    request["title"] = entry->data().toString().toStdString();
    route(PreviewController::RunPreviewInBrowserMessage, JsonHelper::WriteJsonToString(request));
}

void MainWindowDelegate::addBrowser(const QString &name, const QPixmap &icon)
{
    // One action object sits in both menus, so a single connection serves both and either place
    // starts the same preview. Its data keeps the plain browser name for openPreviewBrowser,
    // because the label has gone through MenuText::literal.
    auto *entry = new QAction(QIcon(icon), MenuText::literal(name), m_ui.menuPreview);
    entry->setData(name);
    m_ui.menuPreview->addAction(entry);
    m_browsersMenu->addAction(entry);
    connect(entry, &QAction::triggered, this, &MainWindowDelegate::openPreviewBrowser);
}

void MainWindowDelegate::previewMode()
{
    pageCall(WebBrowserController::ToggleEditorPreview);
    // The toolbar makes its own button for the Preview action, which is looked up here by the
    // middle of the action's area. When no button is found there, the page has still switched and
    // only the highlighting is left out.
    QToolBar *bar = m_ui.mainToolBar;
    auto *button = qobject_cast<QToolButton *>(
            bar->childAt(bar->actionGeometry(m_ui.actionPreview).center()));
    if (!button)
        return;
    // The property alternates with each call: the first sets "activated", the second sets an
    // invalid QVariant, which removes a dynamic property.
    if (button->property("status").toString() == "activated")
        button->setProperty("status", QVariant());
    else
        button->setProperty("status", "activated");
    // Re-applying the style sheet makes the rules that select on "status" apply again.
    bar->setStyleSheet(bar->styleSheet());
}

void MainWindowDelegate::sendEmail()
{
    route(AppController::SendEmailActionMessage);
}

void MainWindowDelegate::goToPanel(const char *panelName)
{
    Json::Value params(Json::objectValue);
    params["panelName"] = panelName;
    pageCall(WebBrowserController::GoToEditorPanel, params);
}

void MainWindowDelegate::goToLayoutPanelAction()
{
    goToPanel("layout");
}

void MainWindowDelegate::goToElementsPanelAction()
{
    goToPanel("elements");
}

void MainWindowDelegate::goToPropertiesPanelAction()
{
    // The page knows the properties panel under the name "design".
    goToPanel("design");
}

void MainWindowDelegate::selectParent()
{
    auto *entry = qobject_cast<QAction *>(sender());
    if (!entry)
        return;
    Json::Value params(Json::objectValue);
    params["parent"] = entry->data().toString().toUtf8().toStdString();
    pageCall(WebBrowserController::SelectParentElement, params);
}

// ---- Variations menu ----

void MainWindowDelegate::addPageToMenu(const std::string &name, const std::vector<int> &position)
{
    // A position is one index for a page or two for a variation: 2 is the third page, and 2,0 is
    // the first variation of that page. Other lengths are ignored. The position is kept as JSON in
    // the entry's data, where it serves twice: openPage sends it on as a request, and clearPages
    // tells pages from fixed entries by it.
    if (position.empty() || position.size() > 2)
        return;
    Json::Value where(Json::objectValue);
    where["position"] = Json::Value(Json::arrayValue);
    for (int index : position)
        where["position"].append(index);
    const QString data = QString::fromStdString(JsonHelper::WriteJsonToString(where));
    const QString text = MenuText::literal(QString::fromUtf8(name.c_str()));

    QMenu *pages = m_ui.menuPages;
    if (position.size() == 1) {
        auto *entry = new QAction(QIcon(kPageIcon), text, pages);
        entry->setData(data);
        // Indexes count from the top of the menu, so pages added in the order 0, 1, 2 push the
        // fixed entries down and stay above them. Past the end value() gives null, and
        // insertAction with null appends.
        pages->insertAction(pages->actions().value(position[0], nullptr), entry);
        connect(entry, &QAction::triggered, this, &MainWindowDelegate::openPage);
        return;
    }

    // The page has to be in the menu before its variations; a variation for an index without an
    // entry is dropped.
    QAction *page = pages->actions().value(position[0], nullptr);
    if (!page)
        return;
    // Variation 0 starts a fresh submenu and retires the one before, so variations are to be added
    // from 0 upwards. Adding 2,1 to a page that has no submenu yet ends at the null test below and
    // adds nothing.
    if (position[1] == 0) {
        QMenu *earlier = page->menu();
        page->setMenu(new PagesMenu());
        if (earlier)
            earlier->deleteLater();
    }
    QMenu *variations = page->menu();
    if (!variations)
        return;
    auto *entry = new QAction(QIcon(kPageIcon), text, variations);
    entry->setData(data);
    variations->insertAction(variations->actions().value(position[1], nullptr), entry);
    connect(entry, &QAction::triggered, this, &MainWindowDelegate::openPage);
}

void MainWindowDelegate::clearPages()
{
    // Removing changes the menu's own list, so the loop uses a copy. Fixed entries carry no data
    // and survive, ready for the next round of addPageToMenu.
    QMenu *pages = m_ui.menuPages;
    const QList<QAction *> entries = pages->actions();
    for (QAction *entry : entries) {
        if (entry->data().toString().isEmpty())
            continue; // a fixed entry or a separator
        // The submenu is detached from its entry first and then deleted here, because a menu set
        // with setMenu is not owned by the action. Deletion is put off, as the entry just clicked
        // may be in it.
        if (QMenu *variations = entry->menu()) {
            entry->setMenu(nullptr);
            clearMenuEntries(variations);
            variations->deleteLater();
        }
        pages->removeAction(entry);
        entry->deleteLater();
    }
}

void MainWindowDelegate::openPage()
{
    auto *entry = qobject_cast<QAction *>(sender());
    if (!entry)
        return;
    // The stored data already has the form of the request, an object with "position", so it is
    // sent unchanged.
    route(MultipageController::ActivatePageInPositionMessage,
          entry->data().toString().toStdString());
}

void MainWindowDelegate::addBlankPage()
{
    route(MultipageController::AddBlankPageMessage);
}

void MainWindowDelegate::duplicatePage()
{
    route(MultipageController::DuplicatePageMessage);
}

void MainWindowDelegate::showPagesManager()
{
    route(MultipageController::ShowPageManagerMessage);
}

// ---- Help menu ----

void MainWindowDelegate::openQSG()
{
    route(QSGController::OpenQSGMessage);
}

void MainWindowDelegate::showStartupWizard()
{
    Json::Value request(Json::objectValue);
    request["force"] = true;
    route(FirstLaunchController::ShowWizardMessage, JsonHelper::WriteJsonToString(request));
}

void MainWindowDelegate::shareApp()
{
    Json::Value request(Json::objectValue);
    // shareApp and featureRequest send the same message and differ only in this text.
    request["request"] = "#share";
    route(SocializeController::ShowSocializeDialogMessage, JsonHelper::WriteJsonToString(request));
}

void MainWindowDelegate::featureRequest()
{
    Json::Value request(Json::objectValue);
    request["request"] = "#feature";
    route(SocializeController::ShowSocializeDialogMessage, JsonHelper::WriteJsonToString(request));
}

void MainWindowDelegate::humanSupport()
{
    // The address is a setting; the file-system controller opens only web and mail addresses.
    Json::Value request(Json::objectValue);
    request["url"] = AppConfig::instance().supportUrl();
    route(FileSystemController::OpenURLMessage, JsonHelper::WriteJsonToString(request));
}

void MainWindowDelegate::showAboutWindow()
{
    route(SplashController::ShowAboutModeMessage);
}

// ---- Context menu ----

void MainWindowDelegate::prepareShowCustomMenu()
{
    // The pointer's position is taken before the page is questioned and the timer runs, so the
    // menu opens where it was asked for even if the mouse has moved on.
    m_customMenuPosition = QCursor::pos();
    validateMenuEditItems();
    validateMenuActionsItems();
    // The menu is opened from a timer because exec blocks until it closes: the code that asked for
    // the menu can return first.
    QTimer::singleShot(kCustomMenuDelay, this, &MainWindowDelegate::showCustomMenu);
}

void MainWindowDelegate::showCustomMenu()
{
    m_customMenu->exec(m_customMenuPosition);
}

void MainWindowDelegate::hideMenus() { }
