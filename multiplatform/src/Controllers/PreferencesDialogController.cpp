/*
 * Moves preference values between the store and the window as JSON, by way of dispatcher messages.
 * Filling runs in two steps: SetPreferences asks the store and the file system for the values,
 * then sends itself 21101, whose handler SetPreferencesUI sets the widgets. Storing goes the other
 * way: GetPreferences sends itself 21103, GetPreferencesUI reads the widgets, and the answer is
 * split into one store request per setting. The two directions share their key names, so a key
 * changed in one must change in the other.
 */
#include "PreferencesDialogController.h"

#include "AlertsController.h"
#include "FileSystemController.h"
#include "JsonHelper.h"
#include "LoggerController.h"
#include "MessageCodes.h"
#include "PreferencesController.h"
#include "PreferencesDelegate.h"

namespace {

namespace Codes = MessageCodes;

// The read in SetPreferences and the write in GetPreferences both pass this code, so they address
// the same stored alert.
const char kHiddenAlert[] = "HIDDEN_ALERT";

std::string hiddenAlertRequest()
{
    Json::Value request(Json::objectValue);
    request["dontShowCode"] = kHiddenAlert;
    return JsonHelper::WriteJsonToString(request);
}

} // namespace

PreferencesDialogController::PreferencesDialogController(LazyDialog<PreferencesDelegate> dialog,
                                                         DispatcherManager *dispatcher)
    : MessageReceiver(dispatcher)
    , m_dialog(dialog)
{
    using M = PreferencesDialogController;
    AddHandler(PreferencesDialogController::SetPreferencesMessage, &M::SetPreferences);
    AddHandler(PreferencesDialogController::SetPreferencesUIMessage, &M::SetPreferencesUI);
    AddHandler(PreferencesDialogController::GetPreferencesMessage, &M::GetPreferences);
    AddHandler(PreferencesDialogController::GetPreferencesUIMessage, &M::GetPreferencesUI);
    AddHandler(PreferencesDialogController::ChangeLogLevelPreferencesMessage,
               &M::ChangeLogLevelPreferences);
    AddHandler(PreferencesDialogController::OpenLogFilePreferencesMessage,
               &M::OpenLogFilePreferences);
}

PreferencesDialogController::~PreferencesDialogController() = default;

// Returns the answer text unparsed. SetPreferences hands it straight on as the request of
// FileExistsMessage, while OpenLogFilePreferences parses it and takes the path out.
std::string PreferencesDialogController::logFilePathAnswer()
{
    Json::Value request(Json::objectValue);
    request["path_id"] = FileSystemController::LogFilePath;
    return Route(FileSystemController::PathToMessage, JsonHelper::WriteJsonToString(request));
}

std::string PreferencesDialogController::SetPreferences(const std::string &)
{
    Json::Value state(Json::objectValue);
    // Answers are read leniently: anything missing reads as false (or level 0).
    const Json::Value level =
            JsonHelper::readObject(Route(PreferencesController::GetLogLevelSettingMessage, ""));
    // The level travels as a number although the window has just a check box for it;
    // SetPreferencesUI reduces it to on or off.
    state["level"] = JsonHelper::getInt(level, "level");

    const std::string exists = Route(FileSystemController::FileExistsMessage, logFilePathAnswer());
    state["log_exist"] = JsonHelper::getBool(JsonHelper::readObject(exists), "exists");

    const Json::Value save = JsonHelper::readObject(
            Route(PreferencesController::GetShowSaveMessageAlertMessage, ""));
    state["show_save_alert"] = JsonHelper::getBool(save, "show_save_alert");

    const Json::Value hidden = JsonHelper::readObject(
            Route(PreferencesController::GetDontShowAlertMessage, hiddenAlertRequest()));
    state["show_hidden_alert"] = JsonHelper::getBool(hidden, "show");

    const Json::Value wizard =
            JsonHelper::readObject(Route(PreferencesController::GetShowStartupWizardMessage, ""));
    state["show_startup_wizard"] = JsonHelper::getBool(wizard, "show");

    Route(PreferencesDialogController::SetPreferencesUIMessage,
          JsonHelper::WriteJsonToString(state));
    return std::string();
}

std::string PreferencesDialogController::SetPreferencesUI(const std::string &request)
{
    const Json::Value state = JsonHelper::readObject(request);
    // A state without "level" is refused before a widget is touched. SetPreferences writes the
    // member even when the level is 0.
    if (!JsonHelper::has(state, "level")) {
        LogError("Missing \"level\" param on SetPreferencesUI");
        return std::string();
    }
    // Without a window there is nothing to fill, and the answer is the same as after a successful
    // fill.
    if (!m_dialog)
        return request;
    Ui_DialogPreferences &ui = m_dialog->form();
    // Any level but LevelOff ticks the box. A finer level does not survive the window: stored
    // again, it comes back from GetPreferencesUI as LevelDebug.
    ui.enableLogFileCheckBox->setChecked(JsonHelper::getInt(state, "level")
                                         != LoggerController::LevelOff);
    ui.openLogButton->setEnabled(JsonHelper::getBool(state, "log_exist"));
    ui.showSaveMessageCheckbox->setChecked(JsonHelper::getBool(state, "show_save_alert"));
    ui.showHideMessage->setChecked(JsonHelper::getBool(state, "show_hidden_alert"));
    ui.checkBoxStartupWizard->setChecked(JsonHelper::getBool(state, "show_startup_wizard"));
    return request;
}

std::string PreferencesDialogController::GetPreferences(const std::string &)
{
    const Json::Value state =
            JsonHelper::readObject(Route(PreferencesDialogController::GetPreferencesUIMessage, ""));
    // The whole state is sent here, so the receiver gets the other members beside "level". The
    // requests below are built with their own members alone.
    Route(PreferencesController::SetLogLevelSettingMessage, JsonHelper::WriteJsonToString(state));

    Json::Value save(Json::objectValue);
    save["show_save_alert"] = JsonHelper::getBool(state, "show_save_alert");
    Route(PreferencesController::SetShowSaveMessageAlertMessage,
          JsonHelper::WriteJsonToString(save));

    // The request names the alert code beside the new value, as the read in SetPreferences does.
    Json::Value hidden(Json::objectValue);
    hidden["dontShowCode"] = kHiddenAlert;
    hidden["show"] = JsonHelper::getBool(state, "show_hidden_alert");
    Route(PreferencesController::SetDontShowAlertMessage, JsonHelper::WriteJsonToString(hidden));

    // The store's key is "show" while the state calls it "show_startup_wizard"; SetPreferences
    // makes the opposite change of name.
    Json::Value wizard(Json::objectValue);
    wizard["show"] = JsonHelper::getBool(state, "show_startup_wizard");
    Route(PreferencesController::SetShowStartupWizardMessage,
          JsonHelper::WriteJsonToString(wizard));
    return std::string();
}

std::string PreferencesDialogController::GetPreferencesUI(const std::string &request)
{
    // Starting from the request lets members that no widget covers pass through. Without a window
    // the answer holds just the request's own members.
    Json::Value state = JsonHelper::readObject(request);
    if (m_dialog) {
        const Ui_DialogPreferences &ui = m_dialog->form();
        state["level"] = ui.enableLogFileCheckBox->isChecked() ? LoggerController::LevelDebug
                                                               : LoggerController::LevelOff;
        state["show_save_alert"] = ui.showSaveMessageCheckbox->isChecked();
        state["show_hidden_alert"] = ui.showHideMessage->isChecked();
        state["show_startup_wizard"] = ui.checkBoxStartupWizard->isChecked();
    }
    return JsonHelper::WriteJsonToString(state);
}

std::string PreferencesDialogController::ChangeLogLevelPreferences(const std::string &)
{
    // The flag lives as long as this controller, so the first change shows the notice and later
    // ones pass silently. It is set before the alert is routed, so a change arriving while the
    // alert is open does not open a second one.
    if (!m_noticeShown) {
        m_noticeShown = true;
        Route(AlertsController::DisplayEditorAlertDialogMessage,
              PreferencesDelegate::restartNotice());
    }
    return std::string();
}

std::string PreferencesDialogController::OpenLogFilePreferences(const std::string &)
{
    // Only {"path"} goes on, never an application: the desktop's default one opens the file.
    Json::Value open(Json::objectValue);
    open["path"] = JsonHelper::getString(JsonHelper::readObject(logFilePathAnswer()), "path");
    Route(FileSystemController::OpenFileMessage, JsonHelper::WriteJsonToString(open));
    return std::string();
}
