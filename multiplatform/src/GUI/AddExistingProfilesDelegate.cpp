/*
 * Runs a modal dialog that offers the profiles not yet in a given list and adds the checked ones
 * to it. showAddExistingProfiles parses the list into m_list, fills the table, blocks in exec and
 * returns m_list as text. Only the add button writes to m_list, so cancelling returns the profiles
 * as they came in. The table model is replaced on each refill, and every refill also sets the
 * state of the add button.
 */
#include "AddExistingProfilesDelegate.h"

#include "DispatcherManager.h"
#include "JsonHelper.h"
#include "ProfilesController.h"
#include "ProfilesModel.h"
#include "ProfilesTableColumns.h"
#include "RecipientData.h"

#include <QHeaderView>

#include <set>

AddExistingProfilesDelegate::AddExistingProfilesDelegate(DispatcherManager *dispatcher,
                                                         QWidget *parent)
    : QDialog(parent)
    , m_dispatcher(dispatcher)
{
    // Before the form exists: changing the flags of a built form re-styles all of it.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    m_ui.setupUi(this);
    ProfilesTableColumns::decorateSearchField(m_ui.lineEditProfileSearch);
    setWindowModality(Qt::WindowModal);
    connect(m_ui.pushButtonProfileCheckAll, &QPushButton::clicked, this,
            &AddExistingProfilesDelegate::checkAllProfiles);
    connect(m_ui.lineEditProfileSearch, &QLineEdit::textChanged, this,
            &AddExistingProfilesDelegate::setProfilesFilter);
    connect(m_ui.pushButtonAddProfiles, &QPushButton::clicked, this,
            &AddExistingProfilesDelegate::addExistingProfiles);
    connect(m_ui.pushButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    QHeaderView *header = m_ui.tableViewProfiles->horizontalHeader();
    header->setSectionsMovable(true);
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(header, &QHeaderView::customContextMenuRequested, this,
            &AddExistingProfilesDelegate::customMenuProfile);
    m_ui.tableViewProfiles->verticalHeader()->hide();
    // Nothing can be checked before the table is filled; profilesDataChanged enables the button
    // later.
    m_ui.pushButtonAddProfiles->setEnabled(false);
}

AddExistingProfilesDelegate::~AddExistingProfilesDelegate()
{
    // The view is a child widget and outlives this destructor body, so it must let go of the model
    // before the model is deleted.
    m_ui.tableViewProfiles->setModel(nullptr);
    delete m_model;
}

std::string AddExistingProfilesDelegate::ask(int type, const std::string &request)
{
    return m_dispatcher ? m_dispatcher->Ask(type, request) : std::string();
}

void AddExistingProfilesDelegate::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Fixed only after the base class has handled the event, so the size kept is the one the
    // dialog is shown with.
    setFixedSize(size());
}

std::string AddExistingProfilesDelegate::showAddExistingProfiles(const std::string &list)
{
    m_list = JsonHelper::ReadStringToJson(list);
    updateFieldsContents();
    // The result of exec is not needed: m_list already tells whether anything was added.
    exec();
    return JsonHelper::WriteJsonToString(m_list);
}

void AddExistingProfilesDelegate::updateFieldsContents()
{
    setProfilesData(ask(ProfilesController::GetProfilesMessage));
    m_ui.tableViewProfiles->sortByColumn(0, Qt::DescendingOrder);
}

// Fills the table with the profiles whose id is not in m_list. With 3 and 5 in the list and
// profiles 3, 4 and 5 in the document, only 4 is offered. A profile without a readable id is
// offered too, as it cannot be matched.
void AddExistingProfilesDelegate::setProfilesData(const std::string &profilesDocument)
{
    Json::Value document = JsonHelper::readObject(profilesDocument);
    std::set<int> members;
    for (const Json::Value &entry : JsonHelper::getArray(m_list, "profiles")) {
        int id = 0;
        if (RecipientData::readId(entry, id))
            members.insert(id);
    }
    Json::Value offered(Json::arrayValue);
    for (const Json::Value &profile : JsonHelper::getArray(document, "profiles")) {
        int id = 0;
        if (profile.isObject() && !(RecipientData::readId(profile, "id", id) && members.count(id)))
            offered.append(profile);
    }
    // Only the profile array is replaced; the rest of the document still reaches the table.
    document["profiles"] = offered;
    m_ui.labelNoSubscribers->setVisible(offered.empty());
    // The current search text is passed along, so a refill keeps the filter the user typed.
    m_model = ProfilesTableColumns::fill(m_dispatcher, m_ui.tableViewProfiles, m_model, document,
                                         m_ui.lineEditProfileSearch->text());
    connect(m_model, &QAbstractItemModel::dataChanged, this,
            &AddExistingProfilesDelegate::profilesDataChanged);
    // Called by hand so that the button matches the refilled table without waiting for a check to
    // change.
    profilesDataChanged(QModelIndex(), QModelIndex());
}

void AddExistingProfilesDelegate::checkAllProfiles()
{
    if (m_model)
        m_model->checkAllItems();
}

void AddExistingProfilesDelegate::setProfilesFilter(const QString &filter)
{
    if (m_model)
        m_model->setFilter(filter.toStdString());
}

void AddExistingProfilesDelegate::profilesDataChanged(const QModelIndex &, const QModelIndex &)
{
    m_ui.pushButtonAddProfiles->setEnabled(m_model && !m_model->getCheckedIds().empty());
}

void AddExistingProfilesDelegate::saveFieldsContents()
{
    if (!m_model)
        return;
    // jsoncpp accepts string keys only on objects and null values, so any other list is replaced
    // by an empty object first.
    if (!m_list.isObject())
        m_list = Json::Value(Json::objectValue);
    Json::Value members = JsonHelper::getArray(m_list, "profiles");
    std::set<int> held;
    for (const Json::Value &entry : members) {
        int id = 0;
        if (RecipientData::readId(entry, id))
            held.insert(id);
    }
    for (int id : m_model->getCheckedIds()) {
        // Existing entries keep their place and new ids follow: 3, 5 with 4 checked gives 3, 5, 4.
        // The set insert fails for an id already held, which prevents duplicates.
        if (held.insert(id).second)
            members.append(id);
    }
    m_list["profiles"] = members;
}

void AddExistingProfilesDelegate::saveProfileColumns()
{
    ProfilesTableColumns::save(m_dispatcher, m_ui.tableViewProfiles, m_model);
}

void AddExistingProfilesDelegate::addExistingProfiles()
{
    // Must come before accept, which ends exec and lets showAddExistingProfiles return m_list.
    saveFieldsContents();
    saveProfileColumns();
    accept();
}

void AddExistingProfilesDelegate::customMenuProfile(const QPoint &pos)
{
    if (!m_model)
        return;
    // The document is fetched again for the menu, since setProfilesData does not keep the one it
    // loaded.
    ProfilesTableColumns::popupMenu(
            this, m_ui.tableViewProfiles,
            JsonHelper::readObject(ask(ProfilesController::GetProfilesMessage)), "First name", pos,
            [this](int column, bool show) { showProfileColumn(column, show); });
}

// Applies the column choice first and then reloads the profiles, so that the table is rebuilt from
// the document as it stands after the change.
void AddExistingProfilesDelegate::showProfileColumn(int column, bool show)
{
    ProfilesTableColumns::showColumn(m_dispatcher, m_ui.tableViewProfiles, m_model, column, show);
    setProfilesData(ask(ProfilesController::GetProfilesMessage));
}
