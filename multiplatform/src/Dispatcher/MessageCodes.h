#pragma once

// Controller codes of the dispatcher and the few message types every component uses.
// Each controller declares its own message types in its own header.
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

// Logger controller message types: each writes {"message"} at its severity.
enum LoggerMessage {
    InitLogger = 19100,
    SetLogLevel = 19101,
    GetLogLevel = 19102,
    LogDebug = 19103,
    LogInfo = 19104,
    LogWarning = 19105,
    LogError = 19106,
    LogFatal = 19107,
};

// Logger levels.
enum LogLevel {
    LevelOff = 19200,
    LevelFatal = 19201,
    LevelError = 19202,
    LevelWarning = 19203,
    LevelInfo = 19204,
    LevelDebug = 19205,
};

// Well-known path ids resolved by the file-system controller (13102 PathTo).
enum PathId {
    AppResourcesPath = 13200,
    CachePath = 13201,
    WorkFolderPath = 13202,
    CompressFolderPath = 13203,
    DecompressFolderPath = 13204,
    DataPath = 13205,
    LogFilePath = 13206,
    DefaultSharedSettingsPath = 13207,
    SharedSettingsPath = 13208,
    WorkResourcesPath = 13209,
    ProfilesFilePath = 13210,
    ListsFilePath = 13211,
};

} // namespace MessageCodes
