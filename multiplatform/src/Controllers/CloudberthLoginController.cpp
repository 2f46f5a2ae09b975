/*
 * Keeps one account state string and copies it to the settings window whenever an account reply or
 * a log-out arrives. The state changes first and the window follows, since the display code reads
 * the state. Window updates go through built(), so they are skipped while that window does not
 * exist, and the state is still kept.
 */
#include "CloudberthLoginController.h"

#include "CreateSlugDelegate.h"
#include "JsonHelper.h"
#include "SettingsDelegate.h"

const char *const CloudberthLoginController::kNoAccount = "none";

namespace {
// The logged-in state text; readers only compare with "none".
const char *const kHostedAccount = "cloudberth";

// The account list of an account reply, null when the reply has none.
Json::Value AccountList(const Json::Value &reply)
{
    // A null result (no list) and an empty array (an account without addresses) mean different
    // things to the callers.
    return JsonHelper::getMember(JsonHelper::getObject(reply, "response"), "cloudberth_accounts");
}
} // namespace

CloudberthLoginController::CloudberthLoginController(LazyDialog<SettingsDelegate> settings,
                                                     LazyDialog<CreateSlugDelegate> createSlug,
                                                     DispatcherManager *dispatcher)
    : MessageReceiver(dispatcher)
    , m_state(kNoAccount)
    , m_settings(std::move(settings))
    , m_createSlug(std::move(createSlug))
{
    using C = CloudberthLoginController;
    AddHandler(C::RefreshCloudberthAccountMessage, &C::RefreshCloudberthAccount);
    AddHandler(C::NoneCloudberthAccountMessage, &C::NoneCloudberthAccount);
    AddHandler(C::GetCloudberthTypeAccountMessage, &C::GetCloudberthTypeAccount);
    AddHandler(C::CheckCreateSlugMessage, &C::CheckCreateSlug);
}

// Logs in from an account reply. It needs a text email_address and an array of accounts; an empty
// array is enough. Anything less is handled as a full log-out, hook included, and answers an empty
// string.
std::string CloudberthLoginController::RefreshCloudberthAccount(const std::string &request)
{
    const Json::Value reply = JsonHelper::readObject(request);
    const Json::Value account =
            JsonHelper::getObject(JsonHelper::getObject(reply, "response"), "user_account");
    const Json::Value accounts = AccountList(reply);
    if (!JsonHelper::hasString(account, "email_address") || !accounts.isArray()) {
        LogError("Missing param on RefreshCloudberthAccount");
        NoneCloudberthAccount(std::string());
        return std::string();
    }
    m_state = kHostedAccount;
    // This must run before the loop: it resets the window's account data, so the slugs have to be
    // added afterwards, and UpdateSlugSelected comes last to show them.
    ReloadData(JsonHelper::getString(account, "email_address"));
    for (Json::ArrayIndex i = 0; i < accounts.size(); ++i) {
        const Json::Value entry = JsonHelper::at(accounts, i);
        AddSlug(JsonHelper::getString(entry, "slug"), JsonHelper::getString(entry, "site_url"));
    }
    UpdateSlugSelected();
    return request;
}

std::string CloudberthLoginController::NoneCloudberthAccount(const std::string &)
{
    m_state = kNoAccount;
    if (SettingsDelegate *settings = m_settings.built()) {
        settings->setShowLogged(false);
        // Clearing the contents leaves empty rows in a Qt table, so the row count is set to zero
        // as well.
        settings->form().tableAccountInfo->clearContents();
        settings->form().tableAccountInfo->setRowCount(0);
        if (WindowShowsAccountPage())
            settings->loadCloudberthLoginFrame();
    }
    ShowAccountState();
    // Calling an empty std::function throws, and the hook is optional.
    if (m_logOutHook)
        m_logOutHook();
    return std::string();
}

std::string CloudberthLoginController::GetCloudberthTypeAccount(const std::string &)
{
    Json::Value answer(Json::objectValue);
    answer["type"] = m_state;
    return JsonHelper::WriteJsonToString(answer);
}

// A missing list is logged, an empty one opens the dialog, and a list with entries does nothing.
// The answer is an empty string in each case.
std::string CloudberthLoginController::CheckCreateSlug(const std::string &request)
{
    const Json::Value accounts = AccountList(JsonHelper::readObject(request));
    if (accounts.isNull()) {
        LogError("Missing param on CheckCreateSlug");
        return std::string();
    }
    // Only an empty list offers the dialog; a list of another type offers nothing.
    if (accounts.isArray() && accounts.empty() && m_createSlug)
        m_createSlug->showWindow();
    return std::string();
}

void CloudberthLoginController::ReloadData(const std::string &email)
{
    SettingsDelegate *settings = m_settings.built();
    if (!settings)
        return;
    settings->setLoggedUser(email);
    settings->resetCloudberthData();
    // The logged-in frame is loaded only if the user is on the general page, so other tabs are not
    // disturbed.
    if (WindowShowsAccountPage())
        settings->loadCloudberthLoggedFrame();
}

// The window's addSlug takes the site address first, the reverse of this method. Both are strings,
// so the compiler will not notice a swap.
void CloudberthLoginController::AddSlug(const std::string &slug, const std::string &siteUrl)
{
    if (SettingsDelegate *settings = m_settings.built())
        settings->addSlug(siteUrl, slug);
}

void CloudberthLoginController::UpdateSlugSelected()
{
    ShowAccountState();
    if (SettingsDelegate *settings = m_settings.built())
        settings->updateSlugsData();
}

void CloudberthLoginController::ShowAccountState()
{
    SettingsDelegate *settings = m_settings.built();
    if (!settings)
        return;
    // Compares text, not pointers, as m_state is a std::string.
    settings->form().pushButtonRefreshAccount->setVisible(m_state == kNoAccount);
    settings->setupGeneralPage();
}

bool CloudberthLoginController::WindowShowsAccountPage() const
{
    const SettingsDelegate *settings = m_settings.built();
    // False when the window is not built, so callers need no separate test before loading a frame.
    return settings && settings->getCurrentTab() == SettingsDelegate::GeneralPage;
}
