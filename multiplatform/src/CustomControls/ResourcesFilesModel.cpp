/*
 * Turns the JSON nodes of one folder into list rows and passes rename, import and removal on to
 * the resources controller as JSON messages through ask(). The constructor reads all images up
 * front, and data() only scales them. Rename and import change the rows only when the answer has
 * the expected form, while removal does not look at the answer. The filter is read at construction
 * and at each import, so setting a new one leaves the present rows as they are.
 */
#include "ResourcesFilesModel.h"

#include "DispatcherManager.h"
#include "FileSystemController.h"
#include "JsonHelper.h"
#include "MessageCodes.h"
#include "ResourceNameRule.h"
#include "ResourcesController.h"
#include "ResourcesFilesItem.h"

#include <QFileInfo>
#include <QImageReader>
#include <QRegularExpression>

namespace {

QString qs(const std::string &text)
{
    return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

// The filter is a regular expression that may match anywhere in the text: "png|jpg" accepts a text
// containing either, in any case.
QRegularExpression filterExpression(const std::string &filter)
{
    return QRegularExpression(qs(filter), QRegularExpression::CaseInsensitiveOption);
}

// The text after the last full stop of the file name of a path.
QString suffixOf(const QString &path)
{
    return QFileInfo(path).suffix();
}

} // namespace

ResourcesFilesModel::ResourcesFilesModel(const std::string &nodes, int folderId,
                                         const std::string &filter, DispatcherManager *dispatcher,
                                         QObject *)
    : QAbstractListModel(nullptr)
    , m_dispatcher(dispatcher)
    , m_folderId(folderId)
    , m_filter(filter)
{
    setupModelData(JsonHelper::ReadStringToJson(nodes));
}

ResourcesFilesModel::~ResourcesFilesModel()
{
    qDeleteAll(m_items);
}

// Without a dispatcher nothing is sent and the answer is empty.
std::string ResourcesFilesModel::ask(int type, const Json::Value &request) const
{
    return m_dispatcher ? m_dispatcher->Ask(type, JsonHelper::WriteJsonToString(request))
                        : std::string();
}

// Node paths are relative to the work resources folder, so its path is asked for once before the
// loop. Hidden nodes and nodes of a type other than "file" get no row.
void ResourcesFilesModel::setupModelData(const Json::Value &nodes)
{
    Json::Value pathRequest(Json::objectValue);
    pathRequest["path_id"] = FileSystemController::WorkResourcesPath;
    const QString folder =
            qs(JsonHelper::pathOf(ask(FileSystemController::PathToMessage, pathRequest)));
    if (!nodes.isArray())
        return;
    const QRegularExpression filter = filterExpression(m_filter);
    for (const Json::Value &node : nodes) {
        if (JsonHelper::getBool(node, "hidden") || JsonHelper::getString(node, "type") != "file")
            continue;
        const QString path = qs(JsonHelper::getString(node, "path"));
        if (!m_filter.empty() && !filter.match(path).hasMatch())
            continue;
        auto *item = new ResourcesFilesItem;
        item->name = qs(JsonHelper::getString(node, "name"));
        item->id = JsonHelper::getInt(node, "id");
        item->path = path;
        QImageReader reader(folder + "/" + path);
        // The format is taken from the content, so a PNG image named .jpg still loads.
        reader.setDecideFormatFromContent(true);
        item->image = QPixmap::fromImage(reader.read());
        // A file that cannot be read as an image gets a stock icon, so its row still has something
        // to show.
        if (item->image.isNull())
            item->image = QPixmap(":/App/images/toolbar/toolbar-pages.png");
        m_items.append(item);
    }
}

int ResourcesFilesModel::rowCount(const QModelIndex &) const
{
    return m_items.size();
}

ResourcesFilesItem *ResourcesFilesModel::getItem(const QModelIndex &index) const
{
    const int row = index.row();
    return row >= 0 && row < m_items.size() ? m_items.at(row) : nullptr;
}

// Expanding fills the box and lets the longer side run over it: 200 by 100 becomes 128 by 64, or
// 256 by 128 for an "@2x" name. Upright images are fitted inside instead, so 100 by 200 becomes 32
// by 64.
QPixmap ResourcesFilesModel::thumbnail(const QPixmap &image, const QString &name)
{
    if (image.isNull())
        return QPixmap();
    if (name.contains("@2x"))
        return image.scaled(128, 128, Qt::KeepAspectRatioByExpanding, Qt::FastTransformation);
    if (image.width() < image.height())
        return image.scaled(64, 64, Qt::KeepAspectRatio, Qt::FastTransformation);
    return image.scaled(64, 64, Qt::KeepAspectRatioByExpanding, Qt::FastTransformation);
}

QVariant ResourcesFilesModel::data(const QModelIndex &index, int role) const
{
    const ResourcesFilesItem *item = index.isValid() ? getItem(index) : nullptr;
    if (!item)
        return QVariant();
    if (role == Qt::DecorationRole)
        return thumbnail(item->image, item->name);
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return item->name;
    return QVariant();
}

Qt::ItemFlags ResourcesFilesModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return QAbstractListModel::flags(index) | Qt::ItemIsEditable;
}

// Renames the file through the controller; the row changes only after a successful answer, so a
// refused rename leaves the old name showing.
bool ResourcesFilesModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    ResourcesFilesItem *item = index.isValid() ? getItem(index) : nullptr;
    if (role != Qt::EditRole || !item)
        return false;
    const QString oldName = item->name;
    QString name = value.toString();
    // The file keeps its kind: the old suffix is appended when the new one differs.
    const QString oldSuffix = QFileInfo(oldName).suffix();
    // For an old name "logo.PNG", "photo" becomes "photo.png" and "photo.jpg" becomes
    // "photo.jpg.png", while "photo.Png" stays as typed.
    if (QFileInfo(name).suffix().compare(oldSuffix, Qt::CaseInsensitive) != 0)
        name += "." + oldSuffix.toLower();
    // Compared after the suffix is added, so typing the old name without its suffix also counts as
    // no change, as does a change of case alone.
    if (name.compare(oldName, Qt::CaseInsensitive) == 0)
        return false;
    const std::string utf8 = name.toUtf8().toStdString();
    if (!ResourceNameRule::isValidName(utf8))
        return false;
    Json::Value request(Json::objectValue);
    request["parent_id"] = m_folderId;
    request["id"] = item->id;
    request["name"] = utf8;
    const Json::Value answer = JsonHelper::ReadStringToJson(
            ask(ResourcesController::ChangeResourcesNameMessage, request));
    if (!answer.isObject() || !answer.isMember("id"))
        return false;
    item->name = name;
    // The path is taken from the answer, so the row follows what the controller reports after the
    // rename.
    item->path = qs(JsonHelper::getString(answer, "path"));
    emit layoutAboutToBeChanged();
    emit dataChanged(index, index);
    emit layoutChanged();
    return true;
}

// The row and count arguments are ignored: the controller's answer decides how many rows are
// added, and they go to the end.
bool ResourcesFilesModel::insertRows(int, int, const QModelIndex &)
{
    Json::Value request(Json::objectValue);
    request["parent_id"] = m_folderId;
    request["mode"] = "files_and_folders";
    const Json::Value answer = JsonHelper::ReadStringToJson(
            ask(ResourcesController::AddResourcesFilesMessage, request));
    if (!answer.isArray() || answer.empty())
        return false;
    const QRegularExpression filter = filterExpression(m_filter);
    QList<ResourcesFilesItem *> kept;
    for (const Json::Value &node : answer) {
        const QString path = qs(JsonHelper::getString(node, "path"));
        if (JsonHelper::getString(node, "type") == "folder"
            || (!m_filter.empty() && !filter.match(suffixOf(path)).hasMatch()))
            continue;
        // The image stays null here, so thumbnail() returns an empty pixmap for these rows.
        auto *item = new ResourcesFilesItem;
        item->name = qs(JsonHelper::getString(node, "name"));
        item->id = JsonHelper::getInt(node, "id");
        item->path = path;
        kept.append(item);
    }
    // Files were imported but none passes the filter. This still counts as success, and
    // beginInsertRows() must not get a last row before its first.
    if (kept.isEmpty())
        return true;
    // The last row is inclusive: 3 files added to 5 rows are announced as 5 to 7.
    beginInsertRows(QModelIndex(), m_items.size(), m_items.size() + kept.size() - 1);
    m_items.append(kept);
    endInsertRows();
    return true;
}

// Sends one message per file. The range is checked first, so a bad one removes nothing.
bool ResourcesFilesModel::removeRows(int row, int count, const QModelIndex &)
{
    if (row < 0 || count < 1 || row + count > m_items.size())
        return false;
    beginRemoveRows(QModelIndex(), row, row + count - 1);
    for (int done = 0; done < count; ++done) {
        // The following rows move up, so the same index is taken each time.
        ResourcesFilesItem *item = m_items.takeAt(row);
        Json::Value request(Json::objectValue);
        request["parent_id"] = m_folderId;
        request["id"] = item->id;
        ask(ResourcesController::RemoveResourcesMessage, request);
        delete item;
    }
    endRemoveRows();
    return true;
}
