/*
 * Keeps its own JSON copy of a profiles document and shows the profiles that pass the filter as
 * table rows. Construction parses the text, gives it the shape the other methods rely on, reads
 * the column numbers, indexes the profiles by id and then builds the rows. Rows hold separate cell
 * values, so a check mark, an edit or a removal has to reach both the row and the copy, with the
 * id as the link. Edits and removals are also sent through the dispatcher, while check marks are
 * not.
 */
#include "ProfilesModel.h"

#include "DispatcherManager.h"
#include "ItemComp.h"
#include "JsonHelper.h"
#include "ProfilesController.h"

#include <algorithm>

namespace {

// Indexed by EProfilesData, so the order has to match that enum and kCaptions; entries 2 to 11
// repeat RecipientData::ProfileTextFields.
const char *const kKeys[] = {"checked", "id",   "name", "surname", "email", "title",
                             "url",     "app1", "app2", "app3",    "app4",  "other_apps"};
const char *const kCaptions[] = {"",
                                 "Id",
                                 "First name",
                                 "Last name",
                                 "Email address",
                                 "Title",
                                 "Url",
                                 "Application 1",
                                 "Application 2",
                                 "Application 3",
                                 "Application 4",
                                 "Other Applications"};
const int kColumns = 12;
const int kLeft = Qt::AlignLeft | Qt::AlignVCenter;

} // namespace

ProfilesModel::ProfilesModel(const std::string &document, DispatcherManager *dispatcher, QObject *,
                             const std::string &filter)
    : m_filter(filter)
    , m_document(JsonHelper::ReadStringToJson(document))
    , m_dispatcher(dispatcher)
{
    // Member access by key works only on an object, so any other value is replaced before
    // "profiles" is looked up.
    if (!m_document.isObject())
        m_document = Json::Value(Json::objectValue);
    if (!m_document["profiles"].isArray())
        m_document["profiles"] = Json::Value(Json::arrayValue);
    for (const Json::Value &entry : JsonHelper::getArray(m_document, "headers")) {
        int column = 0;
        // An unreadable entry keeps its place as -1, so the columns after it do not shift: headers
        // [2, "x", 4] become 2, -1, 4 and the middle column has an empty caption and empty cells.
        m_headers.push_back(RecipientData::readId(entry, column) ? column : -1);
    }
    indexProfiles();
    setupModelData();
}

ProfilesModel::~ProfilesModel()
{
    qDeleteAll(m_rows);
}

QString ProfilesModel::getHeaderText(int column)
{
    return column >= 0 && column < kColumns ? QString(kCaptions[column]) : QString();
}

std::string ProfilesModel::getJsonProperty(int column)
{
    return column >= 0 && column < kColumns ? std::string(kKeys[column]) : std::string();
}

// Positions are plain array indexes, so this has to run again after entries leave the array. The
// first of several equal ids wins: ids 7, 9, 7 give 7 at 0 and 9 at 1.
void ProfilesModel::indexProfiles()
{
    m_positions.clear();
    const Json::Value &profiles = m_document["profiles"];
    for (Json::ArrayIndex i = 0; i < profiles.size(); ++i) {
        int id = 0;
        if (profiles[i].isObject() && RecipientData::readId(profiles[i], "id", id)
            && !m_positions.contains(id))
            m_positions.insert(id, int(i));
    }
}

// The pointer leads into m_document, so use it before "profiles" changes. It is null when no entry
// has the id.
Json::Value *ProfilesModel::profileOf(int id)
{
    const auto found = m_positions.constFind(id);
    if (found == m_positions.constEnd())
        return nullptr;
    return &m_document["profiles"][Json::ArrayIndex(found.value())];
}

// One text field containing the filter is enough, and the id is not searched. Case is ignored for
// ASCII letters only: "SMI" finds "Smith".
bool ProfilesModel::checkFilter(const Json::Value &profile) const
{
    if (m_filter.empty())
        return true;
    const std::string filter = RecipientData::asciiLower(m_filter);
    for (const char *field : RecipientData::ProfileTextFields) {
        if (RecipientData::asciiLower(JsonHelper::getString(profile, field)).find(filter)
            != std::string::npos)
            return true;
    }
    return false;
}

// Deletes the old rows, so pointers from getItem() dangle afterwards. The new rows follow the
// document's order; an earlier sort is not applied again.
void ProfilesModel::setupModelData()
{
    qDeleteAll(m_rows);
    m_rows.clear();
    for (const Json::Value &profile : m_document["profiles"]) {
        if (!profile.isObject() || !checkFilter(profile))
            continue;
        QVector<QVariant> cells;
        cells.reserve(kColumns);
        // The cells have to follow the order of EProfilesData. 2 is Qt::Checked, so data() can
        // return the cell as it is for the check role. An unreadable id becomes 0.
        cells << (JsonHelper::getBool(profile, "checked") ? 2 : 0)
              << RecipientData::idOf(profile, "id");
        for (const char *field : RecipientData::ProfileTextFields)
            cells << QString::fromStdString(JsonHelper::getString(profile, field));
        m_rows.append(new ProfilesItem(cells, m_dispatcher));
    }
}

int ProfilesModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows.size();
}

int ProfilesModel::columnCount(const QModelIndex &) const
{
    return int(m_headers.size()) + 1;
}

// Header entry n belongs to column n + 1, because the check column comes first. With headers 2, 4,
// column 2 gives 4. The result is -1 for an unreadable header.
int ProfilesModel::fieldOf(int column) const
{
    if (column <= 0 || column > int(m_headers.size()))
        return 0;
    return m_headers[size_t(column - 1)];
}

int ProfilesModel::getHeaderColumn(int section) const
{
    if (section <= 0 || section > int(m_headers.size()))
        return -1;
    return m_headers[size_t(section - 1)];
}

ProfilesItem *ProfilesModel::getItem(const QModelIndex &index) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_rows.size())
        return nullptr;
    return m_rows.at(index.row());
}

QVariant ProfilesModel::data(const QModelIndex &index, int role) const
{
    const ProfilesItem *row = getItem(index);
    if (!row)
        return QVariant();
    if (role == Qt::TextAlignmentRole)
        return kLeft;
    if (role == Qt::CheckStateRole)
        return index.column() == 0 ? row->data(ProfileChecked) : QVariant();
    if ((role == Qt::DisplayRole || role == Qt::EditRole) && index.column() > 0) {
        const int field = fieldOf(index.column());
        // Both 0 and -1 end here as an empty cell.
        return field > 0 ? row->data(field) : QVariant();
    }
    return QVariant();
}

QVariant ProfilesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Vertical)
        return QString();
    if (role == Qt::DisplayRole)
        return section == 0 ? QString() : getHeaderText(getHeaderColumn(section));
    if (role == Qt::TextAlignmentRole)
        return kLeft;
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags ProfilesModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable;
    if (index.column() == 0)
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

// Writing the mark to the copy as well lets it survive the rebuild in setFilter(). No signal is
// sent here, so that checkAllItems() can mark many rows and notify once.
void ProfilesModel::setChecked(ProfilesItem *row, int state)
{
    row->setData(ProfileChecked, state);
    if (Json::Value *profile = profileOf(row->data(ProfileId).toInt()))
        (*profile)["checked"] = state == Qt::Checked;
}

void ProfilesModel::notifyChanged(const QModelIndex &from, const QModelIndex &to)
{
    emit layoutAboutToBeChanged();
    emit dataChanged(from, to);
    emit layoutChanged();
}

// A text edit asks the controller for the current record first, so an unknown profile leaves the
// row untouched, and the other fields sent back are the controller's, not those of the local copy.
bool ProfilesModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    ProfilesItem *row = getItem(index);
    if (!row)
        return false;
    if (role == Qt::CheckStateRole) {
        setChecked(row, value.toInt());
        notifyChanged(index, index);
        return true;
    }
    if (role != Qt::EditRole || !m_dispatcher)
        return false;
    // Only the ten text fields are edited as text; the check column and the id stay.
    const int field = fieldOf(index.column());
    // Header values come from the document and can be any int, so both ends are checked; from 12
    // on, getJsonProperty() would return an empty key.
    if (field < ProfileName || field >= kColumns)
        return false;
    const int id = row->data(ProfileId).toInt();
    Json::Value request(Json::objectValue);
    request["id"] = id;
    Json::Value record = JsonHelper::ReadStringToJson(m_dispatcher->Ask(
            ProfilesController::GetProfileMessage, JsonHelper::WriteJsonToString(request)));
    if (!record.isObject() || !record.isMember("id"))
        return false;
    const QString text = value.toString();
    // The row may refuse the text, as with a bad e-mail address; nothing has been sent at this
    // point.
    if (!row->setData(field, text))
        return false;
    const std::string key = getJsonProperty(field);
    record[key] = text.toStdString();
    m_dispatcher->Ask(ProfilesController::SetProfileMessage, JsonHelper::WriteJsonToString(record));
    // A finished edit is written at once: a crash before the next save keeps it.
    m_dispatcher->Ask(ProfilesController::StoreProfilesMessage, std::string());
    if (Json::Value *profile = profileOf(id))
        (*profile)[key] = text.toStdString();
    notifyChanged(index, index);
    return true;
}

bool ProfilesModel::insertRows(int, int, const QModelIndex &)
{
    return false;
}

bool ProfilesModel::removeRows(int row, int count, const QModelIndex &parent)
{
    if (parent.isValid() || row < 0 || count <= 0 || row + count > m_rows.size())
        return false;
    beginRemoveRows(QModelIndex(), row, row + count - 1);
    for (int i = 0; i < count; ++i) {
        // Later rows move up after each removal, so the same index is taken every time: two rows
        // from row 3 are the old rows 3 and 4.
        ProfilesItem *item = m_rows.takeAt(row);
        const int id = item->data(ProfileId).toInt();
        Json::Value request(Json::objectValue);
        request["id"] = id;
        if (m_dispatcher)
            m_dispatcher->Ask(ProfilesController::RemoveProfileMessage,
                              JsonHelper::WriteJsonToString(request));
        const auto found = m_positions.constFind(id);
        if (found != m_positions.constEnd()) {
            Json::Value removed;
            m_document["profiles"].removeIndex(Json::ArrayIndex(found.value()), &removed);
            // Entries behind the removed one have moved down by one, so the next round needs new
            // positions: with ids 5, 6, 7, removing 5 moves 7 from 2 to 1.
            indexProfiles();
        }
        delete item;
    }
    endRemoveRows();
    return true;
}

void ProfilesModel::sort(int column, Qt::SortOrder order)
{
    emit layoutAboutToBeChanged();
    const EProfilesData field = EProfilesData(column >= 1 ? fieldOf(column) : 0);
    // Each row carries the sort column and order itself, so they have to be set on all rows before
    // the comparison runs.
    for (ProfilesItem *row : m_rows)
        row->setSort(field, order);
    std::sort(m_rows.begin(), m_rows.end(), ItemComp<ProfilesItem>);
    emit layoutChanged();
}

void ProfilesModel::setFilter(const std::string &filter)
{
    emit layoutAboutToBeChanged();
    m_filter = filter;
    setupModelData();
    emit layoutChanged();
}

// Covers only the rows that pass the filter, in their present order.
std::vector<int> ProfilesModel::getCheckedIds() const
{
    std::vector<int> ids;
    for (const ProfilesItem *row : m_rows) {
        if (row->data(ProfileChecked).toInt() == Qt::Checked)
            ids.push_back(row->data(ProfileId).toInt());
    }
    return ids;
}

void ProfilesModel::checkAllItems()
{
    // Without rows, the last index below would be built from row -1.
    if (m_rows.isEmpty())
        return;
    // Marks are cleared only when all rows have one: with 3 of 5 checked, all 5 become checked,
    // and the next call clears them. Profiles hidden by the filter keep their marks.
    const int state = int(getCheckedIds().size()) != m_rows.size() ? Qt::Checked : Qt::Unchecked;
    for (ProfilesItem *row : m_rows)
        setChecked(row, state);
    notifyChanged(index(0, 0), index(m_rows.size() - 1, 0));
}
