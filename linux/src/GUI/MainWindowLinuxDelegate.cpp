#include "MainWindowLinuxDelegate.h"

#include "AppConfig.h"
#include "FileSystemLinuxController.h"
#include "MessageCodes.h"
#include "PreferencesDialogController.h"
#include "PreferencesLinuxDelegate.h"
#include "PreviewLinuxController.h"
#include "WebBrowserLinuxController.h"
#include "WebBrowserLinuxDelegate.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileOpenEvent>
#include <QGuiApplication>

namespace {

namespace Codes = MessageCodes;

enum : int {
    SetSettings = 18102,
    ShowSettingsWindow = 18104,
    SetPreferences = 21100,
    SaveProfiles = 41101,
    SaveLists = 42101,
    CleanTempFolder = 13121,
};

} // namespace

MainWindowLinuxDelegate::MainWindowLinuxDelegate(QStringList arguments, QWidget *parent)
    : MainWindowDelegate(arguments, parent)
{
    uiCustomizations();
    createPlatformControllers();

    connect(qApp, &QApplication::focusChanged, this, &MainWindowLinuxDelegate::focusChanged);
    connect(qApp, &QCoreApplication::aboutToQuit, this, &MainWindowLinuxDelegate::quitting);
    // The session manager may end the process after this: save what a quit would save.
    connect(qApp, &QGuiApplication::commitDataRequest, this,
            &MainWindowLinuxDelegate::saveRecipientData);

    initControllers();
    qApp->installEventFilter(this);
}

MainWindowLinuxDelegate::~MainWindowLinuxDelegate()
{
    qApp->removeEventFilter(this);
    disconnect(qApp, &QApplication::focusChanged, this, &MainWindowLinuxDelegate::focusChanged);
    saveRecipientData();
}

void MainWindowLinuxDelegate::createPlatformControllers()
{
    DispatcherManager *d = m_dispatcher;
    attachController(Codes::FileSystemController, new FileSystemLinuxController(d));
    attachController(Codes::PreviewController, new PreviewLinuxController(this, d));

    m_preferences = keepDialog(new PreferencesLinuxDelegate(d, this));
    attachController(Codes::PreferencesDialogController,
                     new PreferencesDialogController(m_preferences, d));

    // The editor view fills the window's central area.
    m_editorView = new WebBrowserLinuxDelegate(d, m_ui.centralWidget);
    m_ui.gridLayout->addWidget(m_editorView, 1, 0);
    auto *browser = new WebBrowserLinuxController(m_editorView, d);
    browser->SetScriptKeys(AppConfig::instance().editorScriptKeys());
    attachController(Codes::WebBrowserController, browser);

    connect(m_editorView, &WebBrowserLinuxDelegate::menusNeedValidation, this,
            &MainWindowLinuxDelegate::validateMenusForShortcut);
    connect(m_editorView, &WebBrowserLinuxDelegate::customMenuRequested, this,
            &MainWindowLinuxDelegate::prepareShowCustomMenu);
}

void MainWindowLinuxDelegate::uiCustomizations()
{
    // No menu roles here: every entry stays in its own menu. "Close/Exit" keeps its text and
    // closes the active window (from the menu bar that is this one, so the close path runs).
    connect(m_ui.actionClose_Exit, &QAction::triggered, this,
            &MainWindowLinuxDelegate::closeDialog);
}

void MainWindowLinuxDelegate::validateMenusForShortcut()
{
    if (!isRunning())
        return;
    validateMenuFileItems();
    validateMenuEditItems();
}

void MainWindowLinuxDelegate::saveRecipientData()
{
    route(Codes::ProfilesController, SaveProfiles);
    route(Codes::ListsController, SaveLists);
}

bool MainWindowLinuxDelegate::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FileOpen)
        openExternalFile(static_cast<QFileOpenEvent *>(event)->file());
    return MainWindowDelegate::eventFilter(watched, event);
}

void MainWindowLinuxDelegate::showSettingsWindow()
{
    const std::string settings = route(Codes::SettingsController, SetSettings);
    route(Codes::SettingsController, ShowSettingsWindow, settings);
}

void MainWindowLinuxDelegate::showPreferencesWindow()
{
    route(Codes::PreferencesDialogController, SetPreferences);
    if (!m_preferences)
        return;
    m_preferences->show();
    m_preferences->activateWindow();
    m_preferences->raise();
    m_preferences->setFocus(Qt::OtherFocusReason);
}

void MainWindowLinuxDelegate::closeDialog()
{
    if (QWidget *window = QApplication::activeWindow())
        window->close();
}

void MainWindowLinuxDelegate::quitting()
{
    m_running = false;
    route(Codes::FileSystemController, CleanTempFolder);
}

void MainWindowLinuxDelegate::closeEvent(QCloseEvent *event)
{
    MainWindowDelegate::closeEvent(event);
    // Without a dock the program ends with its window.
    if (event->isAccepted())
        QCoreApplication::quit();
}
