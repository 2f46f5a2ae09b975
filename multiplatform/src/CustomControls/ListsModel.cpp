/*
 * Keeps a private JSON copy of the lists and builds from it the row objects that views see. Rows
 * are a filtered snapshot, so a row number says nothing about the position in the document; the
 * two are joined by list id through m_positions. Check marks are written to both row and copy,
 * while text edits and removals also go through the dispatcher. Changing the filter throws the
 * rows away and builds them again from the copy, so whatever must survive has to be in the copy.
 */
#include "ListsModel.h"

#include "DispatcherManager.h"
#include "ItemComp.h"
#include "JsonHelper.h"
#include "ListsController.h"

#include <algorithm>

namespace {

// Keys and captions are parallel arrays indexed by column kind, in the same order as the cells
// built in setupModelData. A change of order must be made in all three places.
const char *const kKeys[] = {"checked", "id", "name", "description", "profiles"};
const char *const kCaptions[] = {"", "Id", "Name", "Description", "Subscribers"};
const int kColumns = 5;

} // namespace

ListsModel::ListsModel(const std::string &document, DispatcherManager *dispatcher, QObject *,
                       const std::string &filter)
    : m_filter(filter)
    , m_document(JsonHelper::ReadStringToJson(document))
    , m_dispatcher(dispatcher)
{
    // An array or a plain value cannot be indexed by key, so it is replaced by an empty object
    // before "lists" is looked up.
    if (!m_document.isObject())
        m_document = Json::Value(Json::objectValue);
    if (!m_document["lists"].isArray())
        m_document["lists"] = Json::Value(Json::arrayValue);
    for (const Json::Value &entry : JsonHelper::getArray(m_document, "headers")) {
        int column = 0;
        // An unreadable header becomes -1 instead of being skipped, so the columns after it keep
        // their places; its own column shows no text.
        m_headers.push_back(RecipientData::readId(entry, column) ? column : -1);
    }
    indexLists();
    setupModelData();
}

ListsModel::~ListsModel()
{
    qDeleteAll(m_rows);
}

QString ListsModel::getHeaderText(int column)
{
    return column >= 0 && column < kColumns ? QString(kCaptions[column]) : QString();
}

std::string ListsModel::getJsonProperty(int column)
{
    return column >= 0 && column < kColumns ? std::string(kKeys[column]) : std::string();
}

int ListsModel::alignmentOf(int column)
{
    return column == ListProfiles ? int(Qt::AlignRight | Qt::AlignVCenter)
                                  : int(Qt::AlignLeft | Qt::AlignVCenter);
}

// Among duplicate ids the first entry wins. Positions shift when an entry is removed, so this must
// run again after each removal: dropping position 1 of three moves the entry at 2 to 1.
void ListsModel::indexLists()
{
    m_positions.clear();
    const Json::Value &lists = m_document["lists"];
    for (Json::ArrayIndex i = 0; i < lists.size(); ++i) {
        int id = 0;
        if (lists[i].isObject() && RecipientData::readId(lists[i], "id", id)
            && !m_positions.contains(id))
            m_positions.insert(id, int(i));
    }
}

// Returns a pointer into m_document, or null for an unknown id. Do not keep it across a change to
// the "lists" array.
Json::Value *ListsModel::listOf(int id)
{
    const auto found = m_positions.constFind(id);
    if (found == m_positions.constEnd())
        return nullptr;
    return &m_document["lists"][Json::ArrayIndex(found.value())];
}

// An empty filter passes everything; otherwise a match anywhere in the name or the description is
// enough.
bool ListsModel::checkFilter(const Json::Value &list) const
{
    if (m_filter.empty())
        return true;
    const std::string filter = RecipientData::asciiLower(m_filter);
    for (const char *field : {"name", "description"}) {
        if (RecipientData::asciiLower(JsonHelper::getString(list, field)).find(filter)
            != std::string::npos)
            return true;
    }
    return false;
}

// Deletes every row object, so pointers obtained from getItem are dead afterwards. New rows come
// in document order, not in the last sort order. No signals are sent from here; setFilter wraps
// the call in layout signals.
void ListsModel::setupModelData()
{
    qDeleteAll(m_rows);
    m_rows.clear();
    for (const Json::Value &list : m_document["lists"]) {
        if (!list.isObject() || !checkFilter(list))
            continue;
        QVector<QVariant> cells;
        // 2 and 0 are the values of Qt::Checked and Qt::Unchecked, so data() can hand the cell out
        // as the check state unchanged.
        cells << (JsonHelper::getBool(list, "checked") ? 2 : 0) << RecipientData::idOf(list, "id")
              << QString::fromStdString(JsonHelper::getString(list, "name"))
              << QString::fromStdString(JsonHelper::getString(list, "description"))
              << JsonHelper::getArray(list, "profiles").size();
        m_rows.append(new ListsItem(cells));
    }
}

int ListsModel::rowCount(const QModelIndex &parent) const
{
    // The table is flat: a valid parent is a cell, and cells have no children.
    return parent.isValid() ? 0 : m_rows.size();
}

int ListsModel::columnCount(const QModelIndex &) const
{
    return int(m_headers.size()) + 1;
}

int ListsModel::kindOf(int column) const
{
    if (column <= 0 || column > int(m_headers.size()))
        return 0;
    // Header entries start at table column 1. With headers 2 and 4, column 1 gives 2, column 2
    // gives 4, and column 3 is out of range and gives 0.
    return m_headers[size_t(column - 1)];
}

ListsItem *ListsModel::getItem(const QModelIndex &index) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_rows.size())
        return nullptr;
    return m_rows.at(index.row());
}

QVariant ListsModel::data(const QModelIndex &index, int role) const
{
    const ListsItem *row = getItem(index);
    if (!row)
        return QVariant();
    if (role == Qt::CheckStateRole && index.column() == 0)
        return row->data(ListChecked);
    const int kind = kindOf(index.column());
    if (role == Qt::TextAlignmentRole)
        return alignmentOf(kind);
    // Column 0 shows only its check box, and kind -1 from an unreadable header has no cell to
    // show.
    if ((role == Qt::DisplayRole || role == Qt::EditRole) && index.column() != 0 && kind > 0)
        return row->data(kind);
    return QVariant();
}

QVariant ListsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Vertical)
        return QString();
    const int kind = kindOf(section);
    if (role == Qt::TextAlignmentRole)
        return alignmentOf(kind);
    if (role == Qt::DisplayRole)
        return section == 0 ? QString() : getHeaderText(kind);
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags ListsModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    const Qt::ItemFlags base = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    if (index.column() == 0)
        return base | Qt::ItemIsEditable | Qt::ItemIsUserCheckable;
    // The subscriber count is derived from the size of the "profiles" array, so it cannot be
    // edited.
    if (kindOf(index.column()) == ListProfiles)
        return base;
    return base | Qt::ItemIsEditable;
}

// Writing the mark to the copy as well lets it survive a filter change. The caller has to notify
// the views.
void ListsModel::setChecked(ListsItem *row, int state)
{
    row->setData(ListChecked, state);
    if (Json::Value *list = listOf(row->data(ListId).toInt()))
        (*list)["checked"] = state == Qt::Checked;
}

void ListsModel::notifyChanged(const QModelIndex &from, const QModelIndex &to)
{
    emit layoutAboutToBeChanged();
    emit dataChanged(from, to);
    emit layoutChanged();
}

// A check mark stays local to this model. A name or description edit fetches the list's record
// through the dispatcher, changes one key and sends the record back.
bool ListsModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    ListsItem *row = getItem(index);
    if (!row || (role != Qt::EditRole && role != Qt::CheckStateRole))
        return false;
    if (role == Qt::CheckStateRole) {
        setChecked(row, value.toInt());
        notifyChanged(index, index);
        return true;
    }
    const int kind = kindOf(index.column());
    if (index.column() == 0 || (kind != ListName && kind != ListDescription) || !m_dispatcher)
        return false;
    const int id = row->data(ListId).toInt();
    Json::Value request(Json::objectValue);
    request["id"] = id;
    Json::Value record = JsonHelper::ReadStringToJson(m_dispatcher->Ask(
            ListsController::GetListMessage, JsonHelper::WriteJsonToString(request)));
    // A reply without an id ends the edit before the row or the copy has been touched.
    if (!record.isObject() || !record.isMember("id"))
        return false;
    const QString text = value.toString();
    if (!row->setData(kind, text))
        return false;
    const std::string key = getJsonProperty(kind);
    record[key] = text.toStdString();
    const std::string stored = m_dispatcher->Ask(ListsController::SetListMessage,
                                                 JsonHelper::WriteJsonToString(record));
    if (stored.empty())
        return false;
    // A finished edit is written at once: a crash before the next save keeps it.
    m_dispatcher->Ask(ListsController::SaveListsMessage, std::string());
    // The copy is updated too, otherwise the next filter change would bring back the old text.
    if (Json::Value *list = listOf(id))
        (*list)[key] = text.toStdString();
    notifyChanged(index, index);
    return true;
}

bool ListsModel::insertRows(int, int, const QModelIndex &)
{
    return false;
}

bool ListsModel::removeRows(int position, int count, const QModelIndex &parent)
{
    if (parent.isValid() || position < 0 || count <= 0 || position + count > m_rows.size())
        return false;
    beginRemoveRows(QModelIndex(), position, position + count - 1);
    for (int i = 0; i < count; ++i) {
        // The index stays at position because later rows move up after each take: position 2 with
        // count 3 removes the former rows 2, 3 and 4.
        ListsItem *item = m_rows.takeAt(position);
        const int id = item->data(ListId).toInt();
        Json::Value request(Json::objectValue);
        request["id"] = id;
        if (m_dispatcher)
            m_dispatcher->Ask(ListsController::RemoveListsMessage,
                              JsonHelper::WriteJsonToString(request));
        // The document entry is found by id, since a filter makes row numbers and document
        // positions differ. The index is rebuilt inside the loop because the next pass looks up
        // positions again.
        const auto found = m_positions.constFind(id);
        if (found != m_positions.constEnd()) {
            Json::Value removed;
            m_document["lists"].removeIndex(Json::ArrayIndex(found.value()), &removed);
            indexLists();
        }
        delete item;
    }
    endRemoveRows();
    return true;
}

void ListsModel::sort(int column, Qt::SortOrder order)
{
    emit layoutAboutToBeChanged();
    const EListsData kind = EListsData(column >= 1 ? kindOf(column) : 0);
    // Every row gets the same key before std::sort, as operator< reads it from the row itself.
    for (ListsItem *row : m_rows)
        row->setSort(kind, order);
    std::sort(m_rows.begin(), m_rows.end(), ItemComp<ListsItem>);
    emit layoutChanged();
}

void ListsModel::setFilter(const std::string &filter)
{
    emit layoutAboutToBeChanged();
    m_filter = filter;
    setupModelData();
    emit layoutChanged();
}

// Covers the rows that pass the filter; a checked list that is filtered out is not reported.
std::vector<int> ListsModel::getCheckedIds() const
{
    std::vector<int> ids;
    for (const ListsItem *row : m_rows) {
        if (row->data(ListChecked).toInt() == Qt::Checked)
            ids.push_back(row->data(ListId).toInt());
    }
    return ids;
}

void ListsModel::checkAllItems()
{
    // Acts as a toggle: with 3 of 5 rows checked all become checked, with 5 of 5 all become
    // unchecked. Rows hidden by the filter are not visited.
    const int state = int(getCheckedIds().size()) != m_rows.size() ? Qt::Checked : Qt::Unchecked;
    for (ListsItem *row : m_rows)
        setChecked(row, state);
    emit layoutAboutToBeChanged();
    if (!m_rows.isEmpty())
        emit dataChanged(index(0, 0), index(m_rows.size() - 1, 0));
    emit layoutChanged();
}
