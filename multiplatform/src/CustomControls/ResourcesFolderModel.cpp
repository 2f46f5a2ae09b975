/*
 * Presents a tree of folders to Qt views and turns edits into dispatcher messages. The constructor
 * fills the item tree from JSON; after that each index carries a pointer to its item, and getItem
 * turns it back into the item for the other methods. Creating, importing and renaming ask first
 * and change the tree only after a usable answer, while removal sends its messages and then drops
 * the rows whatever comes back. The insertion type set beforehand decides whether insertRows
 * creates or imports.
 */
#include "ResourcesFolderModel.h"

#include "DispatcherManager.h"
#include "JsonHelper.h"
#include "ResourceNameRule.h"
#include "ResourcesController.h"
#include "ResourcesFolderItem.h"

#include <QIcon>

namespace {

QString qs(const std::string &text)
{
    return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

} // namespace

// m_root is never shown as a row: its name serves as the column header and its id -1 goes out as
// the parent_id of top-level folders. The QObject parent is not passed on, so no Qt parent deletes
// the model.
ResourcesFolderModel::ResourcesFolderModel(const std::string &tree, DispatcherManager *dispatcher,
                                           QObject *)
    : QAbstractItemModel(nullptr)
    , m_root(new ResourcesFolderItem({QString("Folders"), -1}))
    , m_dispatcher(dispatcher)
{
    setupModelData(JsonHelper::ReadStringToJson(tree), m_root);
}

ResourcesFolderModel::~ResourcesFolderModel()
{
    delete m_root;
}

// Appends an item for each visible folder and recurses into its children. A skipped node takes its
// whole subtree with it, so a folder below a hidden one does not appear. No row signals are
// emitted, which suits the constructor, where no view is attached yet.
void ResourcesFolderModel::setupModelData(const Json::Value &nodes, ResourcesFolderItem *parent)
{
    if (!nodes.isArray())
        return;
    for (const Json::Value &node : nodes) {
        if (JsonHelper::getBool(node, "hidden") || JsonHelper::getString(node, "type") != "folder")
            continue;
        parent->insertChildren(parent->childCount(), 1, m_root->columnCount());
        // With two children present the insert goes to position 2 and the count becomes 3, so
        // child(2) is the new item.
        ResourcesFolderItem *item = parent->child(parent->childCount() - 1);
        item->setData(0, qs(JsonHelper::getString(node, "name")));
        item->setData(1, JsonHelper::getInt(node, "id"));
        const Json::Value children = JsonHelper::getMember(node, "children");
        if (children.isArray())
            setupModelData(children, item);
    }
}

// Without a dispatcher the answer is empty, which createFolder treats as a refusal.
std::string ResourcesFolderModel::ask(int type, const Json::Value &request) const
{
    return m_dispatcher ? m_dispatcher->Ask(type, JsonHelper::WriteJsonToString(request))
                        : std::string();
}

// Qt names the top of a tree with an invalid index, so that maps to m_root and callers need no
// null test.
ResourcesFolderItem *ResourcesFolderModel::getItem(const QModelIndex &index) const
{
    if (index.isValid()) {
        if (auto *item = static_cast<ResourcesFolderItem *>(index.internalPointer()))
            return item;
    }
    return m_root;
}

QModelIndex ResourcesFolderModel::index(int row, int column, const QModelIndex &parent) const
{
    // By Qt convention only cells of column 0 have children.
    if (parent.isValid() && parent.column() != 0)
        return QModelIndex();
    ResourcesFolderItem *child = getItem(parent)->child(row);
    // The index holds the bare item pointer, so it must not be used once that item is removed.
    return child ? createIndex(row, column, child) : QModelIndex();
}

QModelIndex ResourcesFolderModel::parent(const QModelIndex &index) const
{
    if (!index.isValid())
        return QModelIndex();
    ResourcesFolderItem *parentItem = getItem(index)->parent();
    // m_root has no index of its own; top-level items therefore report an invalid parent, the
    // reverse of what getItem does.
    if (!parentItem || parentItem == m_root)
        return QModelIndex();
    return createIndex(parentItem->childNumber(), 0, parentItem);
}

int ResourcesFolderModel::rowCount(const QModelIndex &parent) const
{
    return getItem(parent)->childCount();
}

// Views see one column although an item holds two values; the id is read through getItem instead.
int ResourcesFolderModel::columnCount(const QModelIndex &) const
{
    return 1;
}

QVariant ResourcesFolderModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return QVariant();
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return getItem(index)->data(0);
    if (role == Qt::DecorationRole)
        return QIcon(":/App/images/icons/resources-folder.png");
    return QVariant();
}

QVariant ResourcesFolderModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return m_root->data(section);
    return QVariant();
}

Qt::ItemFlags ResourcesFolderModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    const Qt::ItemFlags defaults = QAbstractItemModel::flags(index);
    // The folder with id 0 cannot be renamed, just as removeRows refuses to remove it.
    return getItem(index)->data(1).toInt() == 0 ? defaults : defaults | Qt::ItemIsEditable;
}

// Renames a folder. An unchanged or invalid name returns false before any message is sent.
bool ResourcesFolderModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !index.isValid())
        return false;
    ResourcesFolderItem *item = getItem(index);
    const QString name = value.toString();
    if (name == item->data(0).toString())
        return false;
    const std::string utf8 = name.toUtf8().toStdString();
    if (!ResourceNameRule::isValidName(utf8))
        return false;
    Json::Value request(Json::objectValue);
    request["parent_id"] = item->parent() ? item->parent()->data(1).toInt() : -1;
    request["id"] = item->data(1).toInt();
    request["name"] = utf8;
    const Json::Value answer = JsonHelper::ReadStringToJson(
            ask(ResourcesController::ChangeResourcesNameMessage, request));
    // An answer without "id" counts as a refusal, and the old name stays in the tree.
    if (!answer.isObject() || !answer.isMember("id"))
        return false;
    item->setData(0, name);
    emit dataChanged(index, index);
    return true;
}

bool ResourcesFolderModel::insertRows(int row, int count, const QModelIndex &parent)
{
    // The import takes no count, because the answer decides how many rows are added.
    return m_insertionType == CreateFolder ? createFolder(row, count, parent)
                                           : addFolders(row, parent);
}

bool ResourcesFolderModel::createFolder(int row, int count, const QModelIndex &parent)
{
    ResourcesFolderItem *parentItem = getItem(parent);
    Json::Value request(Json::objectValue);
    request["parent_id"] = parentItem->data(1).toInt();
    const std::string text = ask(ResourcesController::CreateResourcesFolderMessage, request);
    const Json::Value answer = JsonHelper::readObject(text);
    // The name and id come from the answer, so both must be usable before a row is announced: a
    // non-empty name and an integer id of 0 or more.
    if (text.empty() || JsonHelper::getString(answer, "name").empty()
        || !JsonHelper::hasInt(answer, "id") || JsonHelper::getInt(answer, "id") < 0)
        return false;
    // Qt expects the last row inclusive: row 2 with count 1 announces 2 to 2.
    beginInsertRows(parent, row, row + count - 1);
    const bool inserted = parentItem->insertChildren(row, count, m_root->columnCount());
    if (inserted) {
        parentItem->child(row)->setData(0, qs(JsonHelper::getString(answer, "name")));
        parentItem->child(row)->setData(1, JsonHelper::getInt(answer, "id"));
    }
    endInsertRows();
    return inserted;
}

bool ResourcesFolderModel::addFolders(int row, const QModelIndex &parent)
{
    ResourcesFolderItem *parentItem = getItem(parent);
    Json::Value request(Json::objectValue);
    request["parent_id"] = parentItem->data(1).toInt();
    request["mode"] = "only_folders";
    const Json::Value answer = JsonHelper::ReadStringToJson(
            ask(ResourcesController::AddResourcesFilesMessage, request));
    // An empty array means nothing was imported, and the tree stays untouched.
    if (!answer.isArray() || answer.empty())
        return false;
    // Brings the row into the valid range: with 2 children, row 5 becomes 2 and row -1 becomes 0.
    const int at = std::max(0, std::min(row, parentItem->childCount()));
    for (const Json::Value &node : answer) {
        // Every folder goes in at the same row and pushes the earlier ones down, so an answer of
        // A, B ends up as B, A.
        beginInsertRows(parent, at, at);
        parentItem->insertChildren(at, 1, m_root->columnCount());
        parentItem->child(at)->setData(0, qs(JsonHelper::getString(node, "name")));
        parentItem->child(at)->setData(1, JsonHelper::getInt(node, "id"));
        endInsertRows();
    }
    return true;
}

bool ResourcesFolderModel::removeRows(int row, int count, const QModelIndex &parent)
{
    ResourcesFolderItem *parentItem = getItem(parent);
    // With 3 children, row 2 and count 2 would reach 4, so the call is refused.
    if (count < 1 || !parentItem->child(row) || row + count > parentItem->childCount())
        return false;
    // The root folder is never removed.
    for (int at = row; at < row + count; ++at) {
        // The whole range is tested before the first message goes out, so a refused call removes
        // nothing.
        if (parentItem->child(at)->data(1).toInt() == 0)
            return false;
    }
    beginRemoveRows(parent, row, row + count - 1);
    for (int at = row; at < row + count; ++at) {
        Json::Value request(Json::objectValue);
        request["parent_id"] = parentItem->data(1).toInt();
        // The ids are read from the items themselves, so the messages must be sent before
        // removeChildren.
        request["id"] = parentItem->child(at)->data(1).toInt();
        ask(ResourcesController::RemoveResourcesMessage, request);
    }
    const bool removed = parentItem->removeChildren(row, count);
    endRemoveRows();
    return removed;
}
