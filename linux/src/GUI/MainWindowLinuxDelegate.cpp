#include "MainWindowLinuxDelegate.h"

#include "AppConfig.h"
#include "FileSystemLinuxController.h"
#include "MessageCodes.h"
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
    saveRecipientData();
}

void MainWindowLinuxDelegate::createPlatformControllers()
{
    attachController(Codes::FileSystemController, new FileSystemLinuxController(m_dispatcher));

    // The editor view fills the window's central area.
    m_editorView = new WebBrowserLinuxDelegate(m_dispatcher, m_ui.centralWidget);
    m_ui.gridLayout->addWidget(m_editorView, 1, 0);
    auto *browser = new WebBrowserLinuxController(m_editorView, m_dispatcher);
    browser->SetScriptKeys(AppConfig::instance().editorScriptKeys());
    attachController(Codes::WebBrowserController, browser);
}

void MainWindowLinuxDelegate::uiCustomizations()
{
    connect(m_ui.actionClose_Exit, &QAction::triggered, this,
            &MainWindowLinuxDelegate::closeDialog);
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
