/*
 * Edits one mailing list record, held as JSON in m_list, and hands it back when the modal dialog
 * closes. The record stores its subscribers as profile ids, and the table is a view of them:
 * adding or removing changes m_list first and then reloads the table from the profiles answer.
 * Title and description stay in the form's fields until saveList copies them into the record.
 * Saving sends the record to the lists controller, takes over the stored answer, and then deals
 * with the default list, the table columns and the immediate write before accepting.
 */
#include "ListDelegate.h"

#include "DispatcherManager.h"
#include "JsonHelper.h"
#include "ListsController.h"
#include "PreferencesController.h"
#include "ProfileDelegate.h"
#include "ProfilesController.h"
#include "ProfilesModel.h"
#include "ProfilesTableColumns.h"
#include "RecipientData.h"

#include <QAction>
#include <QHeaderView>
#include <QMenu>

#include <algorithm>
#include <set>

ListDelegate::ListDelegate(DispatcherManager *dispatcher, QWidget *parent)
    : QDialog(parent)
    , m_dispatcher(dispatcher)
{
    // Before the form exists: changing the flags of a built form re-styles all of it.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    m_ui.setupUi(this);
    ProfilesTableColumns::decorateSearchField(m_ui.lineEditProfileSearch);
    setWindowModality(Qt::WindowModal);

    auto *addMenu = new QMenu(m_ui.toolButtonProfileAdd);
    QAction *addNew = addMenu->addAction("Add new profile");
    QAction *addExisting = addMenu->addAction("Add existing profile");
    m_ui.toolButtonProfileAdd->setMenu(addMenu);
    m_ui.tableViewProfiles->horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    m_ui.tableViewProfiles->verticalHeader()->hide();

    connect(m_ui.pushButtonProfileCheckAll, &QPushButton::clicked, this,
            &ListDelegate::checkAllProfiles);
    connect(m_ui.pushButtonProfileRemove, &QPushButton::clicked, this,
            &ListDelegate::removeProfile);
    connect(m_ui.lineEditProfileSearch, &QLineEdit::textChanged, this,
            &ListDelegate::setProfilesFilter);
    connect(m_ui.pushButtonSaveList, &QPushButton::clicked, this, &ListDelegate::saveList);
    connect(m_ui.pushButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_ui.tableViewProfiles->horizontalHeader(), &QHeaderView::customContextMenuRequested,
            this, &ListDelegate::customMenuProfile);
    connect(addNew, &QAction::triggered, this, &ListDelegate::addProfile);
    connect(addExisting, &QAction::triggered, this, &ListDelegate::addExistingProfile);
    m_ui.pushButtonProfileRemove->setEnabled(false);
}

ListDelegate::~ListDelegate()
{
    // The view lets go of the model before the model is deleted, so it is not left pointing at a
    // freed object; m_model may still be null here.
    m_ui.tableViewProfiles->setModel(nullptr);
    delete m_model;
}

std::string ListDelegate::ask(int type, const std::string &request)
{
    return m_dispatcher ? m_dispatcher->Ask(type, request) : std::string();
}

std::string ListDelegate::showList(const std::string &list)
{
    // m_list has to be set before the fields are filled: setProfilesData takes the member ids from
    // m_list, not from the argument passed on here.
    m_list = JsonHelper::ReadStringToJson(list);
    updateFieldsContents(m_list);
    m_ui.lineEditListTitle->setFocus();
    exec();
    return JsonHelper::WriteJsonToString(m_list);
}

void ListDelegate::updateFieldsContents(const Json::Value &list)
{
    int id = 0;
    // A missing id or -1 marks a list that is still to be created.
    const bool existing = RecipientData::readId(list, "id", id) && id != -1;
    m_ui.labelListHeader->setText(existing ? "Edit your subscribers list"
                                           : "Create a new subscriber list");
    m_ui.lineEditListTitle->setText(QString::fromStdString(JsonHelper::getString(list, "name")));
    m_ui.lineEditListDescription->setText(
            QString::fromStdString(JsonHelper::getString(list, "description")));
    setProfilesData(ask(ProfilesController::GetProfilesMessage));
    m_ui.tableViewProfiles->sortByColumn(0, Qt::DescendingOrder);

    const Json::Value preferred =
            JsonHelper::readObject(ask(PreferencesController::GetDefaultEmailListMessage));
    int preferredId = 0;
    // The box is ticked when a default id was really read and equals this list's id; without the
    // first test the starting 0 of preferredId would be compared.
    m_ui.checkBoxDefaultList->setChecked(RecipientData::readId(preferred, "id", preferredId)
                                         && preferredId == RecipientData::idOf(list, "id"));
}

// Keeps the profiles whose id is in the list and fills the table with them. With members 3 and 7
// and stored profiles 3, 5 and 7, the table gets 3 and 7, in the order of the profiles answer. An
// id with no stored profile stays in m_list but has no row. The rest of the document goes on to
// fill unchanged.
void ListDelegate::setProfilesData(const std::string &profilesDocument)
{
    Json::Value document = JsonHelper::readObject(profilesDocument);
    std::set<int> members;
    for (const Json::Value &entry : JsonHelper::getArray(m_list, "profiles")) {
        int id = 0;
        if (RecipientData::readId(entry, id))
            members.insert(id);
    }
    Json::Value shown(Json::arrayValue);
    for (const Json::Value &profile : JsonHelper::getArray(document, "profiles")) {
        int id = 0;
        if (profile.isObject() && RecipientData::readId(profile, "id", id) && members.count(id))
            shown.append(profile);
    }
    document["profiles"] = shown;
    m_model = ProfilesTableColumns::fill(m_dispatcher, m_ui.tableViewProfiles, m_model, document,
                                         m_ui.lineEditProfileSearch->text());
    connect(m_model, &QAbstractItemModel::dataChanged, this, &ListDelegate::profilesDataChanged);
    // Called by hand because the filling came before the connection: the Remove button must match
    // the ticks of the new content.
    profilesDataChanged(QModelIndex(), QModelIndex());
}

void ListDelegate::reloadProfiles()
{
    setProfilesData(ask(ProfilesController::GetProfilesMessage));
}

std::vector<int> ListDelegate::getSelectedProfiles() const
{
    return m_model ? m_model->getCheckedIds() : std::vector<int>();
}

void ListDelegate::profilesDataChanged(const QModelIndex &, const QModelIndex &)
{
    m_ui.pushButtonProfileRemove->setEnabled(!getSelectedProfiles().empty());
}

void ListDelegate::setProfilesFilter(const QString &filter)
{
    if (m_model)
        m_model->setFilter(filter.toStdString());
}

void ListDelegate::checkAllProfiles()
{
    if (m_model)
        m_model->checkAllItems();
}

void ListDelegate::saveProfileColumns()
{
    ProfilesTableColumns::save(m_dispatcher, m_ui.tableViewProfiles, m_model);
}

// Takes the ticked ids out of this list's record and sends no request to delete the profiles. With
// members 3, 5 and 7 and 5 ticked, 3 and 7 are kept; an entry that does not read as an id is kept
// too.
void ListDelegate::removeProfile()
{
    const std::vector<int> ticked = getSelectedProfiles();
    if (ticked.empty())
        return;
    const std::set<int> removed(ticked.begin(), ticked.end());
    Json::Value kept(Json::arrayValue);
    for (const Json::Value &entry : JsonHelper::getArray(m_list, "profiles")) {
        int id = 0;
        if (!(RecipientData::readId(entry, id) && removed.count(id)))
            kept.append(entry);
    }
    if (!m_list.isObject())
        m_list = Json::Value(Json::objectValue);
    m_list["profiles"] = kept;
    saveProfileColumns();
    reloadProfiles();
}

void ListDelegate::addProfile()
{
    ProfileDelegate profile(m_dispatcher, this);
    const Json::Value added = JsonHelper::ReadStringToJson(profile.showProfile(std::string()));
    // A new profile joins the list when the dialog's answer carries a positive id; otherwise the
    // members stay as they are and the table is just reloaded.
    const int id = RecipientData::idOf(added, "id");
    if (id > 0) {
        if (!m_list.isObject())
            m_list = Json::Value(Json::objectValue);
        // Works on a copy and writes it back, so a record without a profiles array gets one.
        Json::Value members = JsonHelper::getArray(m_list, "profiles");
        members.append(id);
        m_list["profiles"] = members;
    }
    saveProfileColumns();
    reloadProfiles();
}

// Opens one profile even when several are ticked: the last id of getCheckedIds. The record is
// asked for again by id rather than read from the table, and the reload afterwards shows what has
// been stored.
void ListDelegate::editProfile()
{
    const std::vector<int> ticked = getSelectedProfiles();
    if (ticked.empty())
        return;
    Json::Value request(Json::objectValue);
    request["id"] = ticked.back();
    const std::string record =
            ask(ProfilesController::GetProfileMessage, JsonHelper::WriteJsonToString(request));
    if (record.empty())
        return;
    ProfileDelegate profile(m_dispatcher, this);
    profile.showProfile(record);
    reloadProfiles();
}

void ListDelegate::addExistingProfile()
{
    const std::string answer =
            ask(ListsController::AddExistingProfilesMessage, JsonHelper::WriteJsonToString(m_list));
    // Only a list record replaces the held one (a lost answer keeps it).
    const Json::Value list = JsonHelper::ReadStringToJson(answer);
    if (list.isObject())
        m_list = list;
    saveProfileColumns();
    reloadProfiles();
}

void ListDelegate::customMenuProfile(const QPoint &pos)
{
    if (!m_model)
        return;
    ProfilesTableColumns::popupMenu(
            this, m_ui.tableViewProfiles,
            JsonHelper::readObject(ask(ProfilesController::GetProfilesMessage)), "First Name", pos,
            [this](int column, bool show) { showProfileColumn(column, show); });
}

void ListDelegate::showProfileColumn(int column, bool show)
{
    ProfilesTableColumns::showColumn(m_dispatcher, m_ui.tableViewProfiles, m_model, column, show);
    reloadProfiles();
}

// Puts the trimmed fields into m_list before the store is asked, so after a false result m_list
// already holds the edits and the caller has to restore its own copy. On success the stored answer
// replaces m_list.
bool ListDelegate::saveFieldsContents()
{
    if (!m_list.isObject())
        m_list = Json::Value(Json::objectValue);
    m_list["name"] = m_ui.lineEditListTitle->text().trimmed().toStdString();
    m_list["description"] = m_ui.lineEditListDescription->text().trimmed().toStdString();
    const std::string stored =
            ask(ListsController::SetListMessage, JsonHelper::WriteJsonToString(m_list));
    if (stored.empty())
        return false;
    m_list = JsonHelper::ReadStringToJson(stored);
    return true;
}

void ListDelegate::saveList()
{
    // Cancel drops the field edits: they reach the held record only on a successful save.
    const Json::Value before = m_list;
    if (!saveFieldsContents()) {
        m_list = before;
        return;
    }
    // Has to follow the save, because the id is read from the stored answer; a list just being
    // created has no valid id before that.
    if (m_ui.checkBoxDefaultList->isChecked()) {
        Json::Value request(Json::objectValue);
        request["id"] = RecipientData::idOf(m_list, "id");
        ask(PreferencesController::SetDefaultEmailListMessage,
            JsonHelper::WriteJsonToString(request));
    }
    saveProfileColumns();
    // Written at once, not only at the next project save or quit: a crash keeps it.
    ask(ListsController::SaveListsMessage, std::string());
    accept();
}
