/*
 * Carries the project's settings between the project record, the settings window and the stored
 * accounts, with JSON text as the form in which they travel. Saving reads the widgets into a
 * record and routes it to the project; loading takes the project's data, adds the account's
 * password and address list, and routes the result to the handler that fills the widgets. Both
 * directions work on a window that is already built and leave an unbuilt one alone. The check
 * before an export or send reads the project and not the widgets, gathers its findings as bit
 * flags, and then either opens the window with them or lets the pending action go on.
 */
#include "SettingsController.h"

#include "AlertsController.h"
#include "AppController.h"
#include "BrightfenResourcesController.h"
#include "CloudberthLoginController.h"
#include "DispatcherManager.h"
#include "EmailServersController.h"
#include "JsonHelper.h"
#include "ListsController.h"
#include "LoggerController.h"
#include "PreferencesController.h"
#include "ProfilesController.h"
#include "ProjectController.h"
#include "ResourcesController.h"
#include "SessionCredentials.h"
#include "SettingsDelegate.h"
#include "WebBrowserController.h"

#include <QVariant>

namespace {

const char kNoSendToText[] =
        "There is no \"Send to\" address specified. Please update your settings.";
const char kNoListText[] = "There is no list selected or the list does not have any "
                           "recipients. Please update your settings.";
const char kNoFromText[] = "There is no \"From\" address specified. Please update your settings.";

std::string write(const Json::Value &value)
{
    return JsonHelper::WriteJsonToString(value);
}

QString qs(const Json::Value &object, const char *key)
{
    return QString::fromStdString(JsonHelper::getString(object, key));
}

std::string text(const QString &value)
{
    return value.toStdString();
}

} // namespace

// The build callback captures this, so it relies on the controller outliving m_window's use of it;
// m_window is a member, which ties the two together. The request text is empty because SetSettings
// ignores its argument and asks the project itself.
SettingsController::SettingsController(LazyDialog<SettingsDelegate> window,
                                       DispatcherManager *dispatcher)
    : MessageReceiver(dispatcher)
    , m_window(std::move(window))
{
    // A window built when first needed shows the project as it is then.
    m_window.onBuild([this](SettingsDelegate *) { SetSettings(std::string()); });
    using S = SettingsController;
    AddHandler(GetSettingsMessage, &S::GetSettings);
    AddHandler(GetSettingsUIMessage, &S::GetSettingsUI);
    AddHandler(SetSettingsMessage, &S::SetSettings);
    AddHandler(SetSettingsUIMessage, &S::SetSettingsUI);
    AddHandler(ShowSettingsWindowMessage, &S::ShowSettingsWindow);
    AddHandler(CheckSettingsMessage, &S::CheckSettings);
}

SettingsController::~SettingsController() = default;

// Picks the password in a fixed order: the stored one, then the holder given through
// setSessionCredentials, then the holder of a window that is already built. Asking for a password
// goes through built(), so it works without a window.
std::string SettingsController::accountPassword(const std::string &email,
                                                const std::string &stored) const
{
    if (!stored.empty())
        return stored;
    const SettingsDelegate *window = m_window.built();
    const std::shared_ptr<SessionCredentials> holder =
            m_credentials ? m_credentials : (window ? window->sessionCredentials() : nullptr);
    // Without a holder the result is stored, which is empty at this point; callers read an empty
    // password as not logged in.
    return holder ? holder->password(email) : stored;
}

void SettingsController::alert(const std::string &message)
{
    Route(AlertsController::DisplayEditorAlertDialogMessage, JsonHelper::alertText(message));
}

// ---- 18100, 18101: window → project ----

std::string SettingsController::GetSettings(const std::string &)
{
    // The widgets are read through the dispatcher, not by a direct call. The record is passed on
    // as it comes, also when it is empty because there is no window or the window cannot save.
    const std::string record = Route(GetSettingsUIMessage, std::string());
    return Route(ProjectController::SetProjectDataMessage, record);
}

std::string SettingsController::GetSettingsUI(const std::string &)
{
    // A window never built holds nothing the project does not.
    SettingsDelegate *window = m_window.built();
    // An empty string, not an empty object, says that there is nothing to save.
    if (!window || !window->canSaveData())
        return std::string();
    Ui_SettingsForm &ui = window->form();

    // The record has no password in it: it names the account by e-mail, and SetSettings looks the
    // password up again on the way back.
    Json::Value record(Json::objectValue);
    record["layout_name"] = text(ui.layoutNameField->text());
    record["user_email"] = text(ui.userEmailField->text());
    record["slug_id"] = window->slugId();

    Json::Value server; // null when no server is listed
    if (ui.emailServerCombo->count() > 0) {
        // Each combo entry carries its server as JSON text in Qt::UserRole, so the whole object
        // goes into the record, not just the visible label.
        const std::string data = text(ui.emailServerCombo->currentData(Qt::UserRole).toString());
        JsonHelper::ParseJson(data, server);
    }
    record["email_server"] = server;

    Json::Value email(Json::objectValue);
    // The two radio buttons become one word. SetSettingsUI reverses this, and checkMissingEmail
    // compares against the same two words, so a change of either has to be made in all three.
    email["type"] = ui.radioButtonSendToList->isChecked() ? "list" : "single";
    // An empty combo gives list id 0, and so does an entry whose data is not a number, since
    // toInt() yields 0 then.
    email["list"] = ui.comboBoxSendToList->count() > 0
            ? ui.comboBoxSendToList->currentData(Qt::UserRole).toInt()
            : 0;
    email["to"] = text(ui.lineEditSingleEmailAddress->text());
    email["from"] = text(ui.smtpFrom->text());
    email["subject"] = text(ui.smtpSubject->text());
    record["email"] = email;

    // Reading the window has a side effect here: the profile columns are saved as part of the same
    // call, but just when the window passed the check above.
    window->saveProfileColumns();
    return write(record);
}

// ---- 18102, 18103: project → window ----

std::string SettingsController::SetSettings(const std::string &)
{
    // The tab is noted before the window is refilled and put back at the end, so that a reload
    // leaves the user on the page they were on.
    SettingsDelegate *window = m_window.built();
    const int page = window ? window->getCurrentTab() : 0;

    Json::Value project =
            JsonHelper::readObject(Route(ProjectController::GetProjectDataMessage, ""));
    const Json::Value remember = JsonHelper::readObject(
            Route(PreferencesController::GetRememberCloudberthLastUserInfoMessage, ""));
    project["remember_cloudberth"] = JsonHelper::getBool(remember, "remember_cloudberth");

    // The account is looked up by the project's e-mail, which travels under the key "server_name".
    Json::Value lookup(Json::objectValue);
    lookup["server_name"] = JsonHelper::getString(project, "user_email");
    Json::Value account = JsonHelper::readObject(
            Route(PreferencesController::GetCloudberthServerInfoMessage, write(lookup)));
    project["user_pass"] = accountPassword(JsonHelper::getString(project, "user_email"),
                                           JsonHelper::getString(account, "password"));

    if (JsonHelper::getString(project, "user_email").empty()
        && JsonHelper::getBool(project, "remember_cloudberth")) {
        const Json::Value last = JsonHelper::readObject(
                Route(PreferencesController::GetCloudberthLastUserInfoMessage, ""));
        account["server_name"] = JsonHelper::getString(last, "server_name");
        // The account object serves as the request and is then replaced by the answer, so the
        // fields read below belong to the last user's account.
        account = JsonHelper::readObject(
                Route(PreferencesController::GetCloudberthServerInfoMessage, write(account)));
        const std::string user = JsonHelper::getString(account, "user_name");
        project["user_email"] = user;
        project["user_pass"] = accountPassword(user, JsonHelper::getString(account, "password"));
        project["slugs"] = JsonHelper::getString(account, "slugs");
        // The account is refreshed in this branch even when its "slugs" text is empty; the branch
        // below does so for a non-empty text.
        Route(CloudberthLoginController::RefreshCloudberthAccountMessage,
              JsonHelper::getString(account, "slugs"));
    } else if (!JsonHelper::getString(account, "slugs").empty()) {
        project["slugs"] = JsonHelper::getString(account, "slugs");
        Route(CloudberthLoginController::RefreshCloudberthAccountMessage,
              JsonHelper::getString(account, "slugs"));
    } else {
        // No address list is known for the account, so the log-in controller is told that there is
        // no account, instead of being left with an earlier one.
        project["slugs"] = "";
        Route(CloudberthLoginController::NoneCloudberthAccountMessage, "");
    }

    // The enriched project goes out as a message and comes back as the answer: the same text when
    // it was accepted, an empty string when a required field was absent.
    const std::string answer = Route(SetSettingsUIMessage, write(project));
    if (window)
        window->setCurrentTab(page);
    return answer;
}

std::string SettingsController::SetSettingsUI(const std::string &request)
{
    const Json::Value record = JsonHelper::readObject(request);
    // Presence is what counts here, not content: an empty e-mail or password passes and is shown
    // as such, while an absent key refuses the whole record before a widget is touched.
    if (!JsonHelper::has(record, "layout_name") || !JsonHelper::has(record, "user_email")
        || !JsonHelper::has(record, "user_pass")) {
        LogError("Missing param on SetSettingsUI");
        return std::string();
    }
    // Not built yet: filled when it is.
    SettingsDelegate *window = m_window.built();
    // Echoing the request makes this look like a normal success to the caller, since the build
    // callback runs SetSettings later.
    if (!window)
        return request;
    Ui_SettingsForm &ui = window->form();

    ui.layoutNameField->setText(qs(record, "layout_name"));
    ui.userEmailField->setText(qs(record, "user_email"));
    ui.userPasswordField->setText(qs(record, "user_pass"));
    ui.lastValidCredentialsCheckbox->setChecked(JsonHelper::getBool(record, "remember_cloudberth"));

    // The password stands for being logged in. With one the project's web address is applied;
    // without one the window goes to its logged-out state and loads the log-in frame, and
    // "slug_id" is not applied.
    if (!JsonHelper::getString(record, "user_pass").empty()) {
        window->setSlugId(JsonHelper::getString(record, "slug_id"));
    } else {
        window->setShowLogged(false);
        window->loadCloudberthLoginFrame();
    }

    const Json::Value email = JsonHelper::getObject(record, "email");
    // Anything other than "single", a missing type included, selects the list button, so one of
    // the two is checked after this.
    const bool single = JsonHelper::getString(email, "type") == "single";
    ui.radioButtonSendToSingleAddress->setChecked(single);
    ui.radioButtonSendToList->setChecked(!single);
    window->enableEmailToFields(-1);
    ui.lineEditSingleEmailAddress->setText(qs(email, "to"));
    ui.smtpFrom->setText(qs(email, "from"));
    ui.smtpSubject->setText(qs(email, "subject"));

    // The servers are filled in before one is selected, because the entry to select has to be in
    // the combo first. The lists below follow the same order with selectEmailList.
    window->fillEmailServers();
    window->selectEmailServer(JsonHelper::getMember(record, "email_server"));

    window->setProfilesData(Route(ProfilesController::GetProfilesMessage, ""));
    window->setListsData(Route(ListsController::GetListsMessage, ""));
    window->selectEmailList(JsonHelper::getInt(email, "list"));

    // The footers and their type are held by the web page, so they are asked for with two messages
    // sent through the browser controller, and both raw answers are given to the window together.
    Json::Value footers(Json::objectValue);
    footers["method"] = WebBrowserController::GetEditorFooters;
    const std::string footersAnswer =
            Route(WebBrowserController::SendMessageMessage, write(footers));
    Json::Value type(Json::objectValue);
    type["method"] = WebBrowserController::GetEditorFooterType;
    const std::string typeAnswer = Route(WebBrowserController::SendMessageMessage, write(type));
    window->setFooters(footersAnswer, typeAnswer);

    // The project's web address was applied after the account's rows were selected: select
    // its row now, when the account lists it.
    const QString slug = QString::fromStdString(window->slugId());
    QTableWidget *table = ui.tableAccountInfo;
    // An empty slug ends the loop before its first pass, so the table's selection stays as it is.
    for (int row = 0; row < table->rowCount() && !slug.isEmpty(); ++row) {
        const QTableWidgetItem *cell = table->item(row, 0);
        // The address is compared with the data stored in the first column's cell, not with its
        // visible text. item() returns null for a cell that was not set, hence the test; the first
        // match wins.
        if (cell && cell->data(Qt::UserRole).toString() == slug) {
            table->selectRow(row);
            break;
        }
    }
    return request;
}

// ---- 18104: showing the window ----

std::string SettingsController::ShowSettingsWindow(const std::string &request)
{
    const Json::Value parsed = JsonHelper::readObject(request);
    // A request without "view" gives 0, which matches no page, so the window opens on the page it
    // already has. The page is chosen before the window is shown.
    setActiveView(JsonHelper::getInt(parsed, "view", 0));
    showWindow(0);
    return "{}";
}

void SettingsController::showWindow(int const &flags)
{
    if (m_window)
        m_window->showWindow(flags);
}

// Values outside ESettingsViews are ignored. CheckSettings computes its argument, so the numbering
// of the pages matters to it as well.
void SettingsController::setActiveView(int const &view)
{
    if (!m_window)
        return;
    switch (view) {
    case GeneralView:
        m_window->loadGeneralPage();
        break;
    case EmailView:
        m_window->loadEmailPage();
        break;
    case ProfilesView:
        m_window->loadProfilesPage();
        break;
    case ListsView:
        m_window->loadListsPage();
        break;
    default:
        break;
    }
}

// ---- 18106: the export and send check ----

std::string SettingsController::CheckSettings(const std::string &request)
{
    // The request says which parts matter to the coming action: "cloudberth" turns on the log-in
    // test and "smtp" the sending test. The image and web address tests below run regardless.
    const Json::Value req = JsonHelper::readObject(request);
    const bool cloudberth = JsonHelper::getBool(req, "cloudberth");
    const bool smtp = JsonHelper::getBool(req, "smtp");

    Json::Value project =
            JsonHelper::readObject(Route(ProjectController::GetProjectDataMessage, ""));
    const std::string slug = JsonHelper::getString(project, "slug_id");

    const std::string user = JsonHelper::getString(project, "user_email");
    Json::Value lookup(Json::objectValue);
    lookup["server_name"] = user;
    const Json::Value account = JsonHelper::readObject(
            Route(PreferencesController::GetCloudberthServerInfoMessage, write(lookup)));
    project["user_pass"] = accountPassword(user, JsonHelper::getString(account, "password"));
    // The log-in is missing when neither the settings database nor this run's password holder has
    // a password for the project's account.
    const bool bit0 = cloudberth && JsonHelper::getString(project, "user_pass").empty();

    const Json::Value server =
            JsonHelper::readObject(Route(EmailServersController::FindEmailServerSettingsMessage,
                                         write(JsonHelper::getMember(project, "email_server"))));
    Json::Value listRequest(Json::objectValue);
    listRequest["id"] = JsonHelper::getInt(JsonHelper::getObject(project, "email"), "list");
    const Json::Value listInfo = JsonHelper::readObject(
            Route(ListsController::GetNumberOfProfilesMessage, write(listRequest)));
    // The order of the operands matters: without "smtp" checkMissingEmail is not called, so an
    // export that does not send raises no alerts about sending.
    const bool bit1 = smtp && checkMissingEmail(project, server, listInfo);

    const Json::Value type = JsonHelper::readObject(
            Route(CloudberthLoginController::GetCloudberthTypeAccountMessage, ""));
    // Here the account type reported by the log-in controller decides, not the password test used
    // for the first flag.
    const bool nobody = JsonHelper::getString(type, "type") == "none";
    const bool hostedInUse = JsonHelper::getBool(
            JsonHelper::readObject(
                    Route(BrightfenResourcesController::CheckBrightfenResourcesInUseMessage, "")),
            "hasResourcesInUse");
    const bool bit4 = nobody && hostedInUse;
    const bool ownInUse = JsonHelper::getBool(
            JsonHelper::readObject(Route(ResourcesController::CheckResourcesInUseMessage, "")),
            "hasResourcesInUse");
    const bool bit2 = nobody && ownInUse;
    // This flag looks at the web address alone and is independent of the log-in. With nobody
    // logged in, no slug and own images in use, both ImagesNeedLogin and MissingWebAddress are
    // set.
    const bool bit3 = slug.empty() && ownInUse;

    const int flags = (bit0 ? SettingsDelegate::NeedLogin : 0)
            | (bit1 ? SettingsDelegate::MissingEmailSettings : 0)
            | (bit2 ? SettingsDelegate::ImagesNeedLogin : 0)
            | (bit3 ? SettingsDelegate::MissingWebAddress : 0)
            | (bit4 ? SettingsDelegate::HostedImagesNeedLogin : 0);

    Json::Value answer(Json::objectValue);
    if (flags != 0) {
        // The page is found by arithmetic: 18200 + 1 = 18201 is EmailView, so a gap in the sending
        // settings opens that page and other findings open GeneralView. This depends on the two
        // values staying adjacent.
        setActiveView(GeneralView + (bit1 ? 1 : 0));
        showWindow(flags);
        answer["failed"] = true;
        return write(answer);
    }
    Json::Value next(Json::objectValue);
    next["continue"] = true;
    // The waiting action is continued from inside this check, so the caller gets "failed": false
    // after that message has been handled.
    Route(AppController::DoContinueProjectActionMessage, write(next));
    answer["failed"] = false;
    return write(answer);
}

// The tests run in order and stop at the first gap, so at most one alert appears per check.
bool SettingsController::checkMissingEmail(const Json::Value &project, const Json::Value &server,
                                           const Json::Value &listInfo)
{
    // A missing or non-integer "id" reads as 0, not as the "no stored server" -1.
    if (JsonHelper::getInt(server, "id", 0) == -1)
        return true;
    const Json::Value email = JsonHelper::getObject(project, "email");
    const std::string type = JsonHelper::getString(email, "type");
    if (JsonHelper::getString(email, "to").empty() && type == "single") {
        alert(kNoSendToText);
        return true;
    }
    // A count that is missing from the answer is treated like an empty list if it reads as 0. A
    // type that is neither "single" nor "list" passes both recipient tests, and the sender address
    // decides.
    if (type == "list" && JsonHelper::getInt(listInfo, "number") <= 0) {
        alert(kNoListText);
        return true;
    }
    if (!JsonHelper::getString(email, "from").empty())
        return false;
    alert(kNoFromText);
    return true;
}
