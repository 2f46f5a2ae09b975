/*
 * Drives the project resources dialog: a folder tree and, beside it, the files of the current
 * folder. prepareWindow loads the tree and makes its first folder current; that change of the
 * current index runs folderSelection, which asks for the folder's children and builds a new files
 * model. Adding and removing go through insertRows and removeRows of the two models. Adding files
 * or existing folders then reloads the tree, which invalidates earlier indexes, so the folder is
 * found again by its id. prepareWindow has to run before the dialog is shown, since the tree has
 * no model until then.
 */
#include "ResourcesDelegate.h"

#include "AlertsController.h"
#include "CustomMessageBox.h"
#include "DispatcherManager.h"
#include "EncodeHelper.h"
#include "JsonHelper.h"
#include "ResourcesController.h"
#include "ResourcesFilesItem.h"
#include "ResourcesFilesModel.h"
#include "ResourcesFolderItem.h"
#include "ResourcesFolderModel.h"
#include "ui_ProjectResources.h"

#include <QAction>
#include <QInputDialog>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QQueue>
#include <QSet>
#include <QShortcut>
#include <QTimer>
#include <algorithm>

ResourcesDelegate::ResourcesDelegate(DispatcherManager *dispatcher, QWidget *parent)
    : QDialog(parent)
    , m_ui(new Ui_ProjectResources)
    , m_dispatcher(dispatcher)
{
    // Before the form exists: changing the flags of a built form re-styles all of it.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    m_ui->setupUi(this);
    connect(m_ui->okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_ui->cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_ui->createFolderButton, &QPushButton::clicked, this,
            &ResourcesDelegate::createFolder);
    connect(m_ui->removeFolderButton, &QPushButton::clicked, this,
            &ResourcesDelegate::removeFolder);
    connect(m_ui->addFileButton, &QPushButton::clicked, this, &ResourcesDelegate::addFile);
    connect(m_ui->addFolderButton, &QPushButton::clicked, this, &ResourcesDelegate::addFolder);
    connect(m_ui->removeFileButton, &QPushButton::clicked, this, &ResourcesDelegate::removeFile);

    QListView *files = m_ui->resourcesFilesView;
    // A click selects one file; Ctrl and Shift extend the selection.
    files->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // With this policy the view builds its context menu from the actions added to it, so no menu
    // handler is needed.
    files->setContextMenuPolicy(Qt::ActionsContextMenu);
    m_addFileAction = new QAction("Add File", this);
    m_addFolderAction = new QAction("Add Folder", this);
    m_removeFileAction = new QAction("Remove File", this);
    m_selectAllAction = new QAction("Select All", this);
    connect(m_addFileAction, &QAction::triggered, this, &ResourcesDelegate::addFileFromMenu);
    connect(m_addFolderAction, &QAction::triggered, this, &ResourcesDelegate::addFolder);
    connect(m_removeFileAction, &QAction::triggered, this, &ResourcesDelegate::removeFile);
    connect(m_selectAllAction, &QAction::triggered, files, &QListView::selectAll);
    files->addActions({m_addFileAction, m_addFolderAction, m_removeFileAction, m_selectAllAction});

    auto *remove = new QShortcut(QKeySequence::Delete, this);
    // Delete works wherever the focus is in this window; removeFromShortcut then decides by focus
    // what is removed.
    remove->setContext(Qt::WindowShortcut);
    connect(remove, &QShortcut::activated, this, &ResourcesDelegate::removeFromShortcut);

    QTreeView *folders = m_ui->resourcesFolderView;
    folders->setContextMenuPolicy(Qt::ActionsContextMenu);
    m_createFolderAction = new QAction("Create Folder", this);
    m_removeFolderAction = new QAction("Remove Folder", this);
    connect(m_createFolderAction, &QAction::triggered, this, &ResourcesDelegate::createFolder);
    connect(m_removeFolderAction, &QAction::triggered, this, &ResourcesDelegate::removeFolder);
    folders->addActions({m_createFolderAction, m_removeFolderAction});
    folders->setAttribute(Qt::WA_MacShowFocusRect, false);
    files->setAttribute(Qt::WA_MacShowFocusRect, false);
}

ResourcesDelegate::~ResourcesDelegate()
{
    // The views are child widgets and are destroyed only after this body, so they let go of the
    // models before these are deleted.
    m_ui->resourcesFilesView->setModel(nullptr);
    m_ui->resourcesFolderView->setModel(nullptr);
    delete m_filesModel;
    delete m_folderModel;
}

QPushButton *ResourcesDelegate::button(const char *name) const
{
    // The lookup goes by object name and gives null when the form has no push button of that name.
    return findChild<QPushButton *>(name);
}

std::string ResourcesDelegate::askForFolderName()
{
    QInputDialog input(this);
    input.setObjectName("FolderInput");
    input.setWindowTitle("Enter a folder name");
    input.setWindowModality(Qt::WindowModal);
    input.setLabelText("Folder:");
    input.setInputMode(QInputDialog::TextInput);
    input.setStyleSheet(styleSheet());
    if (QLineEdit *line = input.findChild<QLineEdit *>())
        line->setAttribute(Qt::WA_MacShowFocusRect, false);
    // A cancelled input and an accepted empty one both come back as an empty string, so callers
    // cannot tell them apart.
    if (input.exec() != QDialog::Accepted)
        return std::string();
    return input.textValue().toUtf8().toStdString();
}

void ResourcesDelegate::prepareWindow(const std::string &filter)
{
    QTreeView *tree = m_ui->resourcesFolderView;
    // The tree is detached first because the next line deletes the model it shows. Every
    // QModelIndex taken from the old model is invalid from here on.
    tree->setModel(nullptr);
    delete m_folderModel;
    const std::string answer = m_dispatcher
            ? m_dispatcher->Ask(ResourcesController::GetResourcesDataMessage)
            : std::string();
    m_folderModel = new ResourcesFolderModel(answer, m_dispatcher);
    tree->setModel(m_folderModel);
    tree->expandAll();
    // The filter has to be stored before a folder is made current below, because folderSelection
    // passes it to the files model it builds.
    m_filter = filter;
    connect(m_folderModel, &QAbstractItemModel::dataChanged, this,
            &ResourcesDelegate::folderDataChanged);
    // setModel() gives the tree a new selection model, so this connection is made after it and
    // again on each reload.
    connect(tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &ResourcesDelegate::folderSelection);
    const QModelIndex root = m_folderModel->index(0, 0);
    // Making the first folder current also loads its files through the connection above. With no
    // folder at all, the file list is emptied instead, so files of an earlier load do not stay on
    // screen.
    if (root.isValid())
        makeCurrent(root);
    else
        setFilesModel(nullptr);
}

void ResourcesDelegate::makeCurrent(const QModelIndex &index)
{
    // Qt reports a change only when the index differs from the current one, so calling this for
    // the folder that is already current does not reload its files.
    m_ui->resourcesFolderView->selectionModel()->setCurrentIndex(
            index, QItemSelectionModel::ClearAndSelect);
}

void ResourcesDelegate::setFilesModel(ResourcesFilesModel *model)
{
    // This class owns the files model. The view switches over before the old model is deleted, and
    // the argument must be null or a new model, never the one already held.
    m_ui->resourcesFilesView->setModel(model);
    delete m_filesModel;
    m_filesModel = model;
}

int ResourcesDelegate::currentFolderId() const
{
    const QModelIndex current = m_ui->resourcesFolderView->currentIndex();
    // Column 1 of a folder item holds its id. The result is -1 when no folder is current, which
    // differs from id 0, the one removeFolder treats specially.
    return current.isValid() && m_folderModel ? m_folderModel->getItem(current)->data(1).toInt()
                                              : -1;
}

void ResourcesDelegate::showResourcesWindow()
{
    // selectFile leaves the list in single selection with "Select All" hidden, so both are set
    // back here. Unlike selectFile, this method returns at once and does not wait for the user.
    m_ui->resourcesFilesView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_selectAllAction->setVisible(true);
    setWindowModality(Qt::WindowModal);
    show();
}

std::string ResourcesDelegate::selectFile()
{
    QListView *files = m_ui->resourcesFilesView;
    files->setSelectionMode(QAbstractItemView::SingleSelection);
    m_selectAllAction->setVisible(false);
    // exec() blocks until the dialog closes. The answer is "{}" when the user cancels or no file
    // is current, otherwise an object with the file's id and path.
    const bool accepted = exec() == QDialog::Accepted;
    const ResourcesFilesItem *item =
            accepted && m_filesModel ? m_filesModel->getItem(files->currentIndex()) : nullptr;
    if (!item || !files->currentIndex().isValid())
        return "{}";
    Json::Value answer(Json::objectValue);
    answer["id"] = item->id;
    answer["path"] = item->path.toUtf8().toStdString();
    return JsonHelper::WriteJsonToString(answer);
}

QModelIndex ResourcesDelegate::findFolderId(int id) const
{
    if (!m_folderModel)
        return QModelIndex();
    // The search goes level by level: if folder 0 holds 3 and 5, and 3 holds 8, the order is 0, 3,
    // 5, 8. The first match wins, and an invalid index means that the id is not in the tree. Ids
    // are what survives a reload, which is why callers keep an id and not an index.
    QQueue<QModelIndex> pending;
    for (int row = 0; row < m_folderModel->rowCount(); ++row)
        pending.enqueue(m_folderModel->index(row, 0));
    while (!pending.isEmpty()) {
        const QModelIndex index = pending.dequeue();
        if (m_folderModel->getItem(index)->data(1).toInt() == id)
            return index;
        for (int row = 0; row < m_folderModel->rowCount(index); ++row)
            pending.enqueue(m_folderModel->index(row, 0, index));
    }
    return QModelIndex();
}

void ResourcesDelegate::folderSelection(const QModelIndex &current, const QModelIndex &)
{
    // Without a valid current folder the file list stays as it is.
    if (!current.isValid() || !m_folderModel)
        return;
    const int id = m_folderModel->getItem(current)->data(1).toInt();
    Json::Value request(Json::objectValue);
    request["id"] = id;
    const std::string answer = m_dispatcher
            ? m_dispatcher->Ask(ResourcesController::GetResourcesDataMessage,
                                JsonHelper::WriteJsonToString(request))
            : std::string();
    const Json::Value children = JsonHelper::getMember(JsonHelper::readObject(answer), "children");
    // An answer without a children array becomes "[]", so the folder shows an empty list and files
    // of the previous folder do not remain.
    const std::string nodes =
            children.isArray() ? JsonHelper::WriteJsonToString(children) : std::string("[]");
    setFilesModel(new ResourcesFilesModel(nodes, id, m_filter, m_dispatcher));
}

void ResourcesDelegate::folderDataChanged(const QModelIndex &topLeft, const QModelIndex &)
{
    // Called directly, because selecting the folder again would report no change if it is already
    // current, and its files would not be reloaded.
    folderSelection(topLeft, QModelIndex());
}

void ResourcesDelegate::createFolder()
{
    QTreeView *tree = m_ui->resourcesFolderView;
    const QModelIndex current = tree->currentIndex();
    if (!current.isValid() || !m_folderModel)
        return;
    // insertRows has no argument for the kind of insertion, so the model must be told beforehand;
    // addFolder sets the other kind in the same way.
    m_folderModel->setInsertionType(ResourcesFolderModel::CreateFolder);
    const int row = m_folderModel->rowCount(current);
    if (!m_folderModel->insertRows(row, 1, current))
        return;
    tree->expand(current);
    // The count is read again after the insertion and the last child is made current: with 3
    // children before, the row inserted is 3, and the new count of 4 gives index 3.
    makeCurrent(m_folderModel->index(m_folderModel->rowCount(current) - 1, 0, current));
}

void ResourcesDelegate::addFolder()
{
    const QModelIndex current = m_ui->resourcesFolderView->currentIndex();
    if (!current.isValid() || !m_folderModel)
        return;
    m_folderModel->setInsertionType(ResourcesFolderModel::AddFolders);
    if (!m_folderModel->insertRows(m_folderModel->rowCount(current), 1, current))
        return;
    // The id is read before the reload, since prepareWindow deletes the model that current points
    // into.
    const int id = m_folderModel->getItem(current)->data(1).toInt();
    prepareWindow(m_filter);
    const QModelIndex folder = findFolderId(id);
    if (!folder.isValid())
        return;
    m_ui->resourcesFolderView->expand(folder);
    const int children = m_folderModel->rowCount(folder);
    // The last child is made current after the reload, or the folder itself if it has no children.
    makeCurrent(children > 0 ? m_folderModel->index(children - 1, 0, folder) : folder);
}

void ResourcesDelegate::addFile()
{
    const QModelIndex current = m_ui->resourcesFolderView->currentIndex();
    if (!current.isValid() || !m_folderModel) {
        if (m_dispatcher)
            m_dispatcher->Ask(
                    AlertsController::DisplayEditorAlertDialogMessage,
                    JsonHelper::alertText("Please select a folder where to add files or folders"));
        return;
    }
    const int id = currentFolderId();
    // A changed filter is put into the existing model, and the view is detached and attached again
    // so that it reads the rows afresh. Setting the same model directly would do nothing, because
    // Qt ignores a model that is already set.
    if (m_filesModel && m_filesModel->getExtensionFilters() != m_filter) {
        m_filesModel->setExtensionFilters(m_filter);
        m_ui->resourcesFilesView->setModel(nullptr);
        m_ui->resourcesFilesView->setModel(m_filesModel);
    } else if (!m_filesModel) {
        // With no files model yet, an empty one for this folder is made so that insertRows below
        // has something to work on.
        setFilesModel(new ResourcesFilesModel("[]", id, m_filter, m_dispatcher));
    }
    if (!m_filesModel->insertRows(m_filesModel->rowCount(), 1))
        return;
    // The reload also replaces m_filesModel through the folder selection, so the model that took
    // the new rows is gone afterwards. The code below reads the member again, once the folder is
    // current, and selects its last row.
    prepareWindow(m_filter);
    const QModelIndex folder = findFolderId(id);
    if (folder.isValid())
        makeCurrent(folder);
    if (m_filesModel && m_filesModel->rowCount() > 0) {
        m_ui->resourcesFilesView->selectionModel()->setCurrentIndex(
                m_filesModel->index(m_filesModel->rowCount() - 1),
                QItemSelectionModel::ClearAndSelect);
    }
}

void ResourcesDelegate::addFileFromMenu()
{
    // The slot returns to the menu's trigger handling first, and the file is added 10 ms later
    // from the event loop.
    QTimer::singleShot(10, this, &ResourcesDelegate::addFile);
}

bool ResourcesDelegate::confirm(const QString &text, const QString &details)
{
    CustomMessageBox box(this);
    box.setWindowModality(Qt::WindowModal);
    box.setWindowTitle("Warning");
    box.setIcon(QMessageBox::Warning);
    box.setText(text);
    box.setInformativeText(details);
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    // Enter answers No, and closing the box does not count as Yes either, so removal needs a
    // deliberate choice.
    box.setDefaultButton(QMessageBox::No);
    box.setCustomWidth(400);
    return box.exec() == QMessageBox::Yes;
}

void ResourcesDelegate::removeFolder()
{
    const QModelIndex current = m_ui->resourcesFolderView->currentIndex();
    if (!current.isValid() || !m_folderModel)
        return;
    // The folder with id 0 is passed to the model without a question; any other id is confirmed
    // first.
    if (currentFolderId() != 0 && !confirm("Are you sure you want to remove the folder?"))
        return;
    m_folderModel->removeRows(current.row(), 1, current.parent());
}

void ResourcesDelegate::removeFile()
{
    QListView *files = m_ui->resourcesFilesView;
    if (!m_filesModel || !files->selectionModel())
        return;
    QModelIndexList selected = files->selectionModel()->selectedIndexes();
    if (selected.isEmpty())
        return;
    // Selected indexes come in no fixed row order; sorting makes the question name the files as
    // the list shows them.
    std::sort(selected.begin(), selected.end());
    QStringList names;
    QStringList paths;
    for (const QModelIndex &index : selected) {
        if (const ResourcesFilesItem *item = m_filesModel->getItem(index)) {
            names << item->name;
            paths << item->path;
        }
    }
    if (!confirm(QString("Are you sure you want to remove the file%1?")
                         .arg(selected.size() > 1 ? "s" : ""),
                 removalDetails(names, paths)))
        return;
    // In single selection the view may select a neighbour once the row is gone. The loop therefore
    // stops after one removal, or it would go on to delete files the user never chose.
    const bool single = files->selectionMode() == QAbstractItemView::SingleSelection;
    for (;;) {
        // Each removal shifts the rows below it, so the selection is read anew every time. With
        // rows 2, 4 and 5 selected, removing 2 leaves 3 and 4, and removing 3 leaves 3. A refused
        // removal ends the loop, which would otherwise try the same row forever.
        QModelIndexList rows = files->selectionModel()->selectedIndexes();
        if (rows.isEmpty())
            break;
        std::sort(rows.begin(), rows.end());
        if (!m_filesModel->removeRows(rows.first().row(), 1) || single)
            break;
    }
}

// The files the question names, those the design uses first and marked, at most a dozen.
QString ResourcesDelegate::removalDetails(const QStringList &names, const QStringList &paths) const
{
    const Json::Value answer = JsonHelper::readObject(
            m_dispatcher ? m_dispatcher->Ask(ResourcesController::GetResourcesUsedByDesignMessage)
                         : std::string());
    QSet<QString> usedPaths;
    const Json::Value list = JsonHelper::getArray(answer, "paths");
    // An address the page wrote percent-encoded names the file of the decoded path.
    for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
        // Both spellings are kept: "my%20logo.png" matches a file with exactly that name as well
        // as "my logo.png".
        usedPaths.insert(QString::fromStdString(JsonHelper::stringAt(list, i)));
        usedPaths.insert(QString::fromStdString(
                EncodeHelper::decodeUrlChars(JsonHelper::stringAt(list, i))));
    }
    QStringList used;
    QStringList unused;
    for (int i = 0; i < names.size(); ++i) {
        // The two lists run in parallel, one path per name; value() gives an empty string if a
        // path is missing, where at() would require a valid index.
        if (usedPaths.contains(paths.value(i)))
            used << names.at(i) + " (used in the design)";
        else
            unused << names.at(i);
    }
    const int shown = 12;
    QStringList lines = used + unused;
    if (lines.size() > shown) {
        // The last line is given up for the count: 12 files are all named, while 13 give 11 names
        // and "and 2 more". Used files come first, so they are the last to be cut.
        const int more = lines.size() - (shown - 1);
        lines = lines.mid(0, shown - 1);
        lines << QString("and %1 more").arg(more);
    }
    // Added after the cut, so this note is never dropped; with its blank line the text can reach
    // 14 lines.
    if (!used.isEmpty())
        lines << QString() << "The design shows a placeholder image where it used a removed file.";
    return lines.join('\n');
}

void ResourcesDelegate::removeFromShortcut()
{
    // Only focus in the folder tree removes a folder; with focus anywhere else in the window, the
    // selected files are meant.
    if (m_ui->resourcesFolderView->hasFocus())
        removeFolder();
    else
        removeFile();
}
