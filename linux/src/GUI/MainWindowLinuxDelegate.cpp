#include "MainWindowLinuxDelegate.h"

#include "AppConfig.h"
#include "CloudberthLoginController.h"
#include "CreateSlugDelegate.h"
#include "EmailServersDelegate.h"
#include "FileSystemController.h"
#include "FileSystemLinuxController.h"
#include "ListDelegate.h"
#include "ListsController.h"
#include "MessageCodes.h"
#include "PreferencesController.h"
#include "PreferencesDialogController.h"
#include "PreferencesLinuxDelegate.h"
#include "PreviewLinuxController.h"
#include "ProcessingResourcesDelegate.h"
#include "ProfileDelegate.h"
#include "ProfilesController.h"
#include "ResourcesController.h"
#include "ResourcesLinuxDelegate.h"
#include "SessionCredentials.h"
#include "SettingsController.h"
#include "SettingsLinuxDelegate.h"
#include "WebBrowserLinuxController.h"
#include "WebBrowserLinuxDelegate.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileOpenEvent>
#include <QGuiApplication>

namespace {

namespace Codes = MessageCodes;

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
    saveRecipientDataAtEnd();
}

void MainWindowLinuxDelegate::createPlatformControllers()
{
    DispatcherManager *d = m_dispatcher;
    attachController(Codes::FileSystemController, new FileSystemLinuxController(d));
    // The settings database is opened beside the rest of the window's build; the start
    // chain's first step takes it.
    route(PreferencesController::PrepareSettingsMessage);
    attachController(Codes::PreviewController, new PreviewLinuxController(this, d));

    // The project settings window, built when first needed (it is the largest window); the
    // profiles' column layout is stored through it.
    m_settingsWindow = LazyDialog<SettingsDelegate>(
            LazyDialog<SettingsDelegate>::Factory([this] { return buildSettingsWindow(); }));
    auto *settings = attachController(Codes::SettingsController,
                                      new SettingsController(m_settingsWindow, d));
    settings->setSessionCredentials(m_sessionCredentials);

    // Hosted-account log-in state, mirrored in the settings window, which also owns the
    // create-location dialog.
    auto createSlug = lazyDialog<CreateSlugDelegate>([d, settingsWindow = m_settingsWindow] {
        return new CreateSlugDelegate(d, settingsWindow.get());
    });
    auto *login = attachController(Codes::CloudberthLoginController,
                                   new CloudberthLoginController(m_settingsWindow, createSlug, d));
    // Log-out drops the password kept for the run.
    std::shared_ptr<SessionCredentials> credentials = m_sessionCredentials;
    login->SetLogOutHook([credentials] { credentials->forget(); });

    m_preferences = lazyDialog<PreferencesLinuxDelegate>(
            [this, d] { return new PreferencesLinuxDelegate(d, this); });
    LazyDialog<PreferencesDelegate> preferences(
            [preferencesWindow = m_preferences] { return preferencesWindow.get(); });
    attachController(Codes::PreferencesDialogController,
                     new PreferencesDialogController(preferences, d));

    // The editor view fills the window's central area.
    m_editorView = new WebBrowserLinuxDelegate(d, m_ui.centralWidget);
    m_ui.gridLayout->addWidget(m_editorView, 1, 0);
    auto *browser = new WebBrowserLinuxController(m_editorView, d);
    browser->SetScriptKeys(AppConfig::instance().editorScriptKeys());
    attachController(Codes::WebBrowserController, browser);

    auto resources = lazyDialog<ResourcesDelegate>(
            [this, d] { return new ResourcesLinuxDelegate(d, this); });
    auto importProgress = lazyDialog<ProcessingResourcesDelegate>(
            [d, resources] { return new ProcessingResourcesDelegate(d, resources.get()); });
    attachController(Codes::ResourcesController,
                     new ResourcesController(resources, importProgress, d));

    connect(m_editorView, &WebBrowserLinuxDelegate::menusNeedValidation, this,
            &MainWindowLinuxDelegate::validateMenusForShortcut);
    connect(m_editorView, &WebBrowserLinuxDelegate::customMenuRequested, this,
            &MainWindowLinuxDelegate::prepareShowCustomMenu);
}

SettingsLinuxDelegate *MainWindowLinuxDelegate::buildSettingsWindow()
{
    m_settings = keepDialog(new SettingsLinuxDelegate(m_dispatcher, this));
    m_settings->setSessionCredentials(m_sessionCredentials);
    if (m_profilesController)
        m_profilesController->setColumnsSaver(m_settings);
    // The dialogs the settings window opens stand above it (it stays on top of other windows);
    // those built from now on are built as its children.
    m_settings->adoptDialogs({findChild<ProfileDelegate *>(), findChild<ListDelegate *>(),
                              findChild<EmailServersDelegate *>()});
    return m_settings;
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
    route(ProfilesController::SaveProfilesMessage);
    route(ListsController::SaveListsMessage);
}

void MainWindowLinuxDelegate::saveRecipientDataAtEnd()
{
    // Quit (also by SIGTERM or SIGINT) and the destructor write the files once per run.
    if (m_recipientsSaved)
        return;
    m_recipientsSaved = true;
    saveRecipientData();
}

bool MainWindowLinuxDelegate::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FileOpen)
        openExternalFile(static_cast<QFileOpenEvent *>(event)->file());
    return MainWindowDelegate::eventFilter(watched, event);
}

SettingsDelegate *MainWindowLinuxDelegate::settingsWindow() const
{
    return m_settings;
}

QWidget *MainWindowLinuxDelegate::recipientDialogParent()
{
    if (m_settings)
        return m_settings;
    return this;
}

void MainWindowLinuxDelegate::showSettingsWindow()
{
    const std::string settings = route(SettingsController::SetSettingsMessage);
    route(SettingsController::ShowSettingsWindowMessage, settings);
}

void MainWindowLinuxDelegate::showPreferencesWindow()
{
    route(PreferencesDialogController::SetPreferencesMessage);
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
    saveRecipientDataAtEnd();
    route(FileSystemController::CleanTempFolderMessage);
}

void MainWindowLinuxDelegate::closeEvent(QCloseEvent *event)
{
    MainWindowDelegate::closeEvent(event);
    // Without a dock the program ends with its window.
    if (event->isAccepted())
        QCoreApplication::quit();
}
