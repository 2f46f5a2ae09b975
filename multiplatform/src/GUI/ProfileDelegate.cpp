/*
 * Edits one recipient profile held as a JSON record. showProfile loads the record into the form
 * and blocks until the dialog closes; saving checks the address, copies the fields into the record
 * and sends it to the profiles controller, whose answer becomes the new record. The record is the
 * state shared by these steps, so it changes only after the address is accepted, and Cancel
 * returns the values that were passed in.
 */
#include "ProfileDelegate.h"

#include "DispatcherManager.h"
#include "JsonHelper.h"
#include "ProfilesController.h"
#include "ProfilesItem.h"
#include "RecipientData.h"

ProfileDelegate::ProfileDelegate(DispatcherManager *dispatcher, QWidget *parent)
    : QDialog(parent)
    , m_choices(applicationChoices())
    , m_dispatcher(dispatcher)
{
    // Before the form exists: changing the flags of a built form re-styles all of it.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    m_ui.setupUi(this);
    // Blocks the parent window rather than the whole application while the dialog is open.
    setWindowModality(Qt::WindowModal);
    connect(m_ui.pushButtonSaveProfile, &QPushButton::clicked, this, &ProfileDelegate::saveProfile);
    connect(m_ui.pushButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    for (QComboBox *box :
         {m_ui.comboBoxApp1, m_ui.comboBoxApp2, m_ui.comboBoxApp3, m_ui.comboBoxApp4})
        box->addItems(m_choices);
}

// The constructor keeps this list in m_choices, and selectApplication relies on the boxes holding
// exactly these entries in this order, so that an index in the list is also an index in the box.
QStringList ProfileDelegate::applicationChoices()
{
    return {"",
            "Gmail",
            "Gmail (mobile)",
            "Yahoo",
            "Yahoo (mobile)",
            "Thunderbird",
            "Apple Mail",
            "iOS Mail",
            "Android Mail",
            "Outlook.com",
            "Outlook 2013",
            "Outlook 2010",
            "Outlook 2007"};
}

// The returned record is the controller's answer after a save, or the parsed input after Cancel. A
// caller cannot tell the two apart from a separate result.
std::string ProfileDelegate::showProfile(const std::string &profile)
{
    m_profile = JsonHelper::ReadStringToJson(profile);
    updateFieldsContents(m_profile);
    m_ui.lineEditProfileName->setFocus();
    exec();
    return JsonHelper::WriteJsonToString(m_profile);
}

void ProfileDelegate::selectApplication(QComboBox *box, const std::string &value)
{
    // A value that is none of the choices is shown as an extra entry, so that a save keeps it
    // instead of writing back what an earlier opening left selected.
    const QString text = QString::fromStdString(value);
    int index = m_choices.indexOf(text);
    // Entries past the 13 fixed choices are left from an earlier profile and go first. An unknown
    // value such as "Other Mail" is then appended at index 13 and selected, so a box has at most
    // one extra entry.
    while (box->count() > m_choices.size())
        box->removeItem(box->count() - 1);
    if (index < 0) {
        box->addItem(text);
        index = box->count() - 1;
    }
    box->setCurrentIndex(index);
}

void ProfileDelegate::updateFieldsContents(const Json::Value &profile)
{
    int id = 0;
    // A missing or unreadable id counts as a new profile, just as -1 does. This affects only the
    // heading.
    const bool existing = RecipientData::readId(profile, "id", id) && id != -1;
    m_ui.labelProfileHeader->setText(existing ? "Edit the current profile"
                                              : "Create a new profile");
    auto text = [&profile](const char *key) {
        return QString::fromStdString(JsonHelper::getString(profile, key));
    };
    m_ui.lineEditProfileName->setText(text("name"));
    m_ui.lineEditProfileSurname->setText(text("surname"));
    m_ui.lineEditProfileEmail->setText(text("email"));
    m_ui.lineEditProfileTitle->setText(text("title"));
    m_ui.lineEditProfileUrl->setText(text("url"));
    selectApplication(m_ui.comboBoxApp1, JsonHelper::getString(profile, "app1"));
    selectApplication(m_ui.comboBoxApp2, JsonHelper::getString(profile, "app2"));
    selectApplication(m_ui.comboBoxApp3, JsonHelper::getString(profile, "app3"));
    selectApplication(m_ui.comboBoxApp4, JsonHelper::getString(profile, "app4"));
    m_ui.plainTextEditOtherApps->setPlainText(text("other_apps"));
}

// Returns false when the address is refused, before anything is written to the record, so the
// dialog stays open with the typed text for another try.
bool ProfileDelegate::saveFieldsContents()
{
    const QString email = m_ui.lineEditProfileEmail->text();
    // The address is checked as typed, spaces included, but stored trimmed below.
    if (!ProfilesItem::acceptsEmail(m_dispatcher, email)) {
        ProfilesItem::showEmailRefused(this);
        return false;
    }
    // An existing object is kept and only the form's ten members are overwritten, so others such
    // as "id" go back to the controller. Input that was not an object is replaced, because members
    // cannot be set on it.
    if (!m_profile.isObject())
        m_profile = Json::Value(Json::objectValue);
    m_profile["name"] = m_ui.lineEditProfileName->text().trimmed().toStdString();
    m_profile["surname"] = m_ui.lineEditProfileSurname->text().trimmed().toStdString();
    m_profile["email"] = email.trimmed().toStdString();
    m_profile["title"] = m_ui.lineEditProfileTitle->text().trimmed().toStdString();
    m_profile["url"] = m_ui.lineEditProfileUrl->text().trimmed().toStdString();
    m_profile["app1"] = m_ui.comboBoxApp1->currentText().toStdString();
    m_profile["app2"] = m_ui.comboBoxApp2->currentText().toStdString();
    m_profile["app3"] = m_ui.comboBoxApp3->currentText().toStdString();
    m_profile["app4"] = m_ui.comboBoxApp4->currentText().toStdString();
    m_profile["other_apps"] = m_ui.plainTextEditOtherApps->toPlainText().toStdString();
    const std::string stored = m_dispatcher
            ? m_dispatcher->Ask(ProfilesController::SetProfileMessage,
                                JsonHelper::WriteJsonToString(m_profile))
            : std::string();
    // Takes over the controller's version of the record, which showProfile returns once the dialog
    // closes.
    m_profile = JsonHelper::ReadStringToJson(stored);
    return true;
}

// The order matters: the controller must hold the new record before it is told to store the
// profiles, and accept comes last because it ends the exec call in showProfile.
void ProfileDelegate::saveProfile()
{
    if (!saveFieldsContents())
        return;
    // Written at once, not only at the next project save or quit: a crash keeps it.
    if (m_dispatcher)
        m_dispatcher->Ask(ProfilesController::StoreProfilesMessage, std::string());
    accept();
}
