#include "MainWindowDelegate.h"

#include "AppController.h"
#include "DispatcherManager.h"
#include "JsonHelper.h"
#include "LoggerController.h"
#include "MessageCodes.h"
#include "MessageReceiver.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QTimer>
#include <QToolButton>

namespace {

namespace Codes = MessageCodes;

// Message types this window sends to neighbouring controllers.
enum : int {
    IsThereChangesData = 10103,
    OpenFinderProjectAction = 11117,
    SaveProjectAndExitAction = 11115,
    FileExists = 13103,
    CleanTempFolder = 13121,
    InitWebBrowser = 14101,
    InitPreviewBrowsers = 15100,
    InitPreferences = 20100,
    GetWindowGeometry = 20117,
    SetWindowGeometry = 20118,
    RefreshRecentsMenu = 22100,
    NewProjectApply = 27102,
    InitNewProject = 27100,
    ShowSplashMode = 36100,
    InitSmtp = 38100,
    InitEmailServers = 39100,
    InitProfiles = 41100,
    InitLists = 42100,
    InitCommMessages = 45100,
};

const int kNearlyFullScreen = 100;
const int kMaximisedOffset = 10;
const int kMaximisedWidth = 1175;
const int kMaximisedHeight = 725;
const int kEndSpacerWidth = 5;
const int kSplashInterval = 5000;

QWidget *expandingSpacer(QWidget *parent)
{
    auto *spacer = new QWidget(parent);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return spacer;
}

} // namespace

MainWindowDelegate::MainWindowDelegate(QStringList arguments, QWidget *parent)
    : QMainWindow(parent)
{
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    m_ui.setupUi(this);
    m_ui.mainToolBar->lower();
    m_ui.frameHidden->hide();

    m_dispatcher = new DispatcherManager();
    createControllers();

    initPagesToolbar();
    initBrowserToolBar();
    initCustomMenu();
    layoutToolbar();

    setContextMenuPolicy(Qt::NoContextMenu);
    m_ui.menuDevelop->hide();
    m_ui.menuDevelop->menuAction()->setVisible(false);
    m_ui.actionInspector->setVisible(false);

    if (arguments.size() >= 2)
        m_fileToOpen = arguments.at(1);

    QTimer::singleShot(0, this, &MainWindowDelegate::appReady);

    // The log level is still off here, so this line is not written.
    route(Codes::LoggerController, Codes::LogError, JsonHelper::messageText("App initialized"));
}

MainWindowDelegate::~MainWindowDelegate()
{
    destroyControllers();
    delete m_dispatcher;
    m_dispatcher = nullptr;
}

void MainWindowDelegate::adopt(int code, std::function<void()> destroy, MessageReceiver *receiver)
{
    const bool attached = m_dispatcher->AttachReceiver(code, receiver);
    m_controllers.push_back({code, attached, std::move(destroy)});
}

void MainWindowDelegate::createControllers()
{
    // Attach order matters: a controller's constructor may route only to earlier rows.
    // The logger comes first: it also brings up the wxWidgets base library.
    attachController(Codes::LoggerController, new LoggerController(m_dispatcher));
    attachController(Codes::AppController, new AppController(m_dispatcher));
}

void MainWindowDelegate::destroyControllers()
{
    // Detach every code first, so no destructor reaches a deleted receiver; then delete in
    // reverse order of creation, which leaves the logger (built first) for last.
    for (const OwnedController &owned : m_controllers) {
        if (owned.attached)
            m_dispatcher->DeAttachReceiver(owned.code);
    }
    for (auto it = m_controllers.rbegin(); it != m_controllers.rend(); ++it)
        it->destroy();
    m_controllers.clear();
}

std::string MainWindowDelegate::route(int code, int type, const std::string &request)
{
    std::string text = request;
    if (m_dispatcher)
        m_dispatcher->RouteMessage(code, type, text);
    return text;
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
    m_pagesButtonAction = m_ui.mainToolBar->insertWidget(m_ui.actionPreview, m_pagesButton);
    // The button part opens the same menu as its arrow.
    connect(m_pagesButton, &QToolButton::clicked, m_pagesButton, &QToolButton::showMenu);
}

void MainWindowDelegate::initBrowserToolBar()
{
    m_browsersMenu = new QMenu(this);
    m_previewOnButton = new QToolButton(m_ui.mainToolBar);
    m_previewOnButton->setText("Preview on...");
    m_previewOnButton->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_previewOnButton->setIcon(QIcon(":/App/images/toolbar/toolbar-preview-on-selected.png"));
    m_previewOnButton->setMenu(m_browsersMenu);
    m_previewOnButton->setPopupMode(QToolButton::MenuButtonPopup);
    m_ui.mainToolBar->insertWidget(m_ui.actionExportAsEmail, m_previewOnButton);
    m_browsersMenu->addAction(m_ui.actionDefaultPreview);
}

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

void MainWindowDelegate::initControllers()
{
    // One text runs through the chain: each answer is the next request.
    static const std::pair<int, int> chain[] = {
            {Codes::PreferencesController, InitPreferences},
            {Codes::LoggerController, Codes::InitLogger},
            {Codes::MainWindowController, RefreshRecentsMenu},
            {Codes::WebBrowserController, InitWebBrowser},
            {Codes::PreviewController, InitPreviewBrowsers},
            {Codes::EmailServersController, InitEmailServers},
            {Codes::ProfilesController, InitProfiles},
            {Codes::ListsController, InitLists},
            {Codes::NewProjectController, InitNewProject},
            {Codes::SmtpController, InitSmtp},
            {Codes::CommMessagesController, InitCommMessages},
    };
    std::string text;
    for (const auto &step : chain)
        m_dispatcher->RouteMessage(step.first, step.second, text);
    setWindowPreferences();
}

MainWindowDelegate::RestoredGeometry MainWindowDelegate::restoreRule(const QRect &stored,
                                                                     const QRect &screen)
{
    if (screen.width() - stored.width() < kNearlyFullScreen
        && screen.height() - stored.height() < kNearlyFullScreen) {
        return {RestoredGeometry::Maximised,
                QRect(stored.left() + kMaximisedOffset, stored.top() + kMaximisedOffset,
                      kMaximisedWidth, kMaximisedHeight)};
    }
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
    const Json::Value answer =
            JsonHelper::readObject(route(Codes::PreferencesController, GetWindowGeometry,
                                         JsonHelper::WriteJsonToString(request)));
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

void MainWindowDelegate::getWindowPreferences()
{
    const QRect client = geometry();
    Json::Value request(Json::objectValue);
    request["winId"] = 0;
    request["topPos"] = client.top();
    request["leftPos"] = client.left();
    request["width"] = client.width();
    request["height"] = client.height();
    route(Codes::PreferencesController, SetWindowGeometry, JsonHelper::WriteJsonToString(request));
}

void MainWindowDelegate::appReady()
{
    Json::Value request(Json::objectValue);
    request["interval"] = kSplashInterval;
    route(Codes::SplashController, ShowSplashMode, JsonHelper::WriteJsonToString(request));
    QTimer::singleShot(0, this, &MainWindowDelegate::openFileDefered);
}

void MainWindowDelegate::openFileDefered()
{
    const bool exists = fileExists(m_fileToOpen);
    if (!m_fileToOpen.isEmpty() && exists) {
        Json::Value request(Json::objectValue);
        request["path"] = m_fileToOpen.toStdString();
        request["external"] = true;
        route(Codes::AppController, OpenFinderProjectAction,
              JsonHelper::WriteJsonToString(request));
        return;
    }
    route(Codes::NewProjectController, NewProjectApply);
}

bool MainWindowDelegate::fileExists(const QString &path)
{
    Json::Value request(Json::objectValue);
    request["path"] = path.toStdString();
    const Json::Value answer = JsonHelper::readObject(
            route(Codes::FileSystemController, FileExists, JsonHelper::WriteJsonToString(request)));
    return JsonHelper::getBool(answer, "exists");
}

void MainWindowDelegate::openExternalFile(const QString &path)
{
    const bool exists = fileExists(path);
    if (path.isEmpty() || !exists)
        return;
    Json::Value request(Json::objectValue);
    request["path"] = path.toStdString();
    request["external"] = true;
    route(Codes::AppController, OpenFinderProjectAction, JsonHelper::WriteJsonToString(request));
}

void MainWindowDelegate::exitApp()
{
    QCoreApplication::exit(0);
}

QMenu *MainWindowDelegate::createPopupMenu()
{
    QMenu *menu = QMainWindow::createPopupMenu();
    if (menu && !menu->actions().isEmpty())
        menu->actions().first()->setIconText("Show Toolbar");
    return menu;
}

void MainWindowDelegate::closeEvent(QCloseEvent *event)
{
    const Json::Value answer =
            JsonHelper::readObject(route(Codes::ProjectController, IsThereChangesData));
    getWindowPreferences();
    if (JsonHelper::getBool(answer, "changes")) {
        // The save-then-exit flow decides; it ends in exitApp when the user goes on.
        event->ignore();
        route(Codes::AppController, SaveProjectAndExitAction);
        return;
    }
    route(Codes::FileSystemController, CleanTempFolder);
    event->accept();
    m_running = false;
}

void MainWindowDelegate::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) {
        m_ui.actionEnter_Full_Screen->setText(isFullScreen() ? "Exit Full Screen"
                                                             : "Enter Full Screen");
    }
}
