#pragma once

// Controller codes of the dispatcher. Each controller declares its message types (N100 up) and
// constants (N200 up) in its own header.
namespace MessageCodes {

enum ControllerCode {
    ProjectController = 10000,
    AppController = 11000,
    NetworkController = 12000,
    FileSystemController = 13000,
    WebBrowserController = 14000,
    PreviewController = 15000,
    CloudberthLoginController = 16000,
    AlertsController = 17000,
    SettingsController = 18000,
    LoggerController = 19000,
    PreferencesController = 20000,
    PreferencesDialogController = 21000,
    MainWindowController = 22000,
    PublishController = 23000,
    ExportController = 24000,
    SaveActionsController = 26000,
    NewProjectController = 27000,
    OpenProjectController = 28000,
    QSGController = 30000,
    HelpController = 31000,
    MultipageController = 32000,
    SocializeController = 35000,
    SplashController = 36000,
    ResourcesController = 37000,
    SmtpController = 38000,
    EmailServersController = 39000,
    FirstLaunchController = 40000,
    ProfilesController = 41000,
    ListsController = 42000,
    CommMessagesController = 45000,
    BrightfenResourcesController = 46000,
    S3UrlReplacerController = 47000,
};

} // namespace MessageCodes
