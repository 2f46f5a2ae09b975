#include "PreferencesDialogController.h"

#include "JsonHelper.h"
#include "MessageCodes.h"
#include "PreferencesDelegate.h"

namespace {

namespace Codes = MessageCodes;

enum : int {
    OpenFile = 13100,
    PathTo = 13102,
    FileExists = 13103,
    DisplayEditorAlertDialog = 17100,
    SetLogLevel = 20101,
    GetLogLevel = 20102,
    SetShowSaveAlert = 20113,
    GetShowSaveAlert = 20114,
    GetDontShowAlert = 20115,
    SetDontShowAlert = 20116,
    SetShowStartupWizard = 20136,
    GetShowStartupWizard = 20137,
};

const char kHiddenAlert[] = "HIDDEN_ALERT";

std::string hiddenAlertRequest()
{
    Json::Value request(Json::objectValue);
    request["dontShowCode"] = kHiddenAlert;
    return JsonHelper::WriteJsonToString(request);
}

} // namespace

PreferencesDialogController::PreferencesDialogController(PreferencesDelegate *dialog,
                                                         DispatcherManager *dispatcher)
    : MessageReceiver(dispatcher)
    , m_dialog(dialog)
{
    using M = PreferencesDialogController;
    AddHandler(PreferencesDialogMessage::SetPreferences, &M::SetPreferences);
    AddHandler(PreferencesDialogMessage::SetPreferencesUI, &M::SetPreferencesUI);
    AddHandler(PreferencesDialogMessage::GetPreferences, &M::GetPreferences);
    AddHandler(PreferencesDialogMessage::GetPreferencesUI, &M::GetPreferencesUI);
    AddHandler(PreferencesDialogMessage::ChangeLogLevelPreferences, &M::ChangeLogLevelPreferences);
    AddHandler(PreferencesDialogMessage::OpenLogFilePreferences, &M::OpenLogFilePreferences);
}

PreferencesDialogController::~PreferencesDialogController() = default;

std::string PreferencesDialogController::logFilePathAnswer()
{
    Json::Value request(Json::objectValue);
    request["path_id"] = Codes::LogFilePath;
    return Route(Codes::FileSystemController, PathTo, JsonHelper::WriteJsonToString(request));
}

std::string PreferencesDialogController::SetPreferences(const std::string &)
{
    Json::Value state(Json::objectValue);
    // Answers are read leniently: anything missing reads as false (or level 0).
    const Json::Value level =
            JsonHelper::readObject(Route(Codes::PreferencesController, GetLogLevel, ""));
    state["level"] = JsonHelper::getInt(level, "level");

    const std::string exists = Route(Codes::FileSystemController, FileExists, logFilePathAnswer());
    state["log_exist"] = JsonHelper::getBool(JsonHelper::readObject(exists), "exists");

    const Json::Value save =
            JsonHelper::readObject(Route(Codes::PreferencesController, GetShowSaveAlert, ""));
    state["show_save_alert"] = JsonHelper::getBool(save, "show_save_alert");

    const Json::Value hidden = JsonHelper::readObject(
            Route(Codes::PreferencesController, GetDontShowAlert, hiddenAlertRequest()));
    state["show_hidden_alert"] = JsonHelper::getBool(hidden, "show");

    const Json::Value wizard =
            JsonHelper::readObject(Route(Codes::PreferencesController, GetShowStartupWizard, ""));
    state["show_startup_wizard"] = JsonHelper::getBool(wizard, "show");

    Route(Codes::PreferencesDialogController, PreferencesDialogMessage::SetPreferencesUI,
          JsonHelper::WriteJsonToString(state));
    return std::string();
}

std::string PreferencesDialogController::SetPreferencesUI(const std::string &request)
{
    const Json::Value state = JsonHelper::readObject(request);
    if (!JsonHelper::has(state, "level")) {
        LogError("Missing \"level\" param on SetPreferencesUI");
        return std::string();
    }
    if (!m_dialog)
        return request;
    Ui_DialogPreferences &ui = m_dialog->form();
    ui.enableLogFileCheckBox->setChecked(JsonHelper::getInt(state, "level") != Codes::LevelOff);
    ui.openLogButton->setEnabled(JsonHelper::getBool(state, "log_exist"));
    ui.showSaveMessageCheckbox->setChecked(JsonHelper::getBool(state, "show_save_alert"));
    ui.showHideMessage->setChecked(JsonHelper::getBool(state, "show_hidden_alert"));
    ui.checkBoxStartupWizard->setChecked(JsonHelper::getBool(state, "show_startup_wizard"));
    return request;
}

std::string PreferencesDialogController::GetPreferences(const std::string &)
{
    const Json::Value state = JsonHelper::readObject(Route(
            Codes::PreferencesDialogController, PreferencesDialogMessage::GetPreferencesUI, ""));
    Route(Codes::PreferencesController, SetLogLevel, JsonHelper::WriteJsonToString(state));

    Json::Value save(Json::objectValue);
    save["show_save_alert"] = JsonHelper::getBool(state, "show_save_alert");
    Route(Codes::PreferencesController, SetShowSaveAlert, JsonHelper::WriteJsonToString(save));

    Json::Value hidden(Json::objectValue);
    hidden["dontShowCode"] = kHiddenAlert;
    hidden["show"] = JsonHelper::getBool(state, "show_hidden_alert");
    Route(Codes::PreferencesController, SetDontShowAlert, JsonHelper::WriteJsonToString(hidden));

    Json::Value wizard(Json::objectValue);
    wizard["show"] = JsonHelper::getBool(state, "show_startup_wizard");
    Route(Codes::PreferencesController, SetShowStartupWizard,
          JsonHelper::WriteJsonToString(wizard));
    return std::string();
}

std::string PreferencesDialogController::GetPreferencesUI(const std::string &request)
{
    Json::Value state = JsonHelper::readObject(request);
    if (m_dialog) {
        const Ui_DialogPreferences &ui = m_dialog->form();
        state["level"] =
                ui.enableLogFileCheckBox->isChecked() ? Codes::LevelDebug : Codes::LevelOff;
        state["show_save_alert"] = ui.showSaveMessageCheckbox->isChecked();
        state["show_hidden_alert"] = ui.showHideMessage->isChecked();
        state["show_startup_wizard"] = ui.checkBoxStartupWizard->isChecked();
    }
    return JsonHelper::WriteJsonToString(state);
}

std::string PreferencesDialogController::ChangeLogLevelPreferences(const std::string &)
{
    if (!m_noticeShown) {
        m_noticeShown = true;
        Route(Codes::AlertsController, DisplayEditorAlertDialog,
              PreferencesDelegate::restartNotice());
    }
    return std::string();
}

std::string PreferencesDialogController::OpenLogFilePreferences(const std::string &)
{
    // Only {"path"} goes on, never an application: the desktop's default one opens the file.
    Json::Value open(Json::objectValue);
    open["path"] = JsonHelper::getString(JsonHelper::readObject(logFilePathAnswer()), "path");
    Route(Codes::FileSystemController, OpenFile, JsonHelper::WriteJsonToString(open));
    return std::string();
}
