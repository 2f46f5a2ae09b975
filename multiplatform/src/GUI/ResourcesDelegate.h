#pragma once

#include <QDialog>
#include <QModelIndex>
#include <QStringList>
#include <memory>
#include <string>

class DispatcherManager;
class QAction;
class QPushButton;
class ResourcesFilesModel;
class ResourcesFolderModel;
class Ui_ProjectResources;

// The "Project Resources" window: the resource folders as a tree, the selected folder's files
// as icons with thumbnails, and the commands that create, import, rename and remove them.
// Opened for management (37100) or run modally as a file picker (37101). The platform
// subclass supplies the open panels and the labels of a resource type.
class ResourcesDelegate : public QDialog
{
    Q_OBJECT

public:
    ResourcesDelegate(DispatcherManager *dispatcher, QWidget *parent = nullptr);
    ~ResourcesDelegate() override;

    // Asks for a new folder's name; UTF-8, empty when cancelled.
    virtual std::string askForFolderName();
    // Open panels: the JSON array text of the chosen absolute paths; empty when cancelled.
    virtual std::string askForFile() = 0;
    virtual std::string askForFolder() = 0;
    // Prepares the window for a resource type; picker is true for the modal use.
    virtual void prepareUI(const std::string &filter, const std::string &type, bool picker) = 0;

    // Rebuilds the folder tree and selects the root folder.
    void prepareWindow(const std::string &filter);
    // Shows the window for management and returns at once.
    void showResourcesWindow();
    // Runs the window modally; {"id", "path"} of the chosen file, or "{}".
    std::string selectFile();
    // The folder row with that id (breadth first); invalid when none.
    QModelIndex findFolderId(int id) const;

    const std::string &extensionFilter() const { return m_filter; }

public slots:
    void createFolder();
    void removeFolder();
    void addFolder();
    void addFile();
    void addFileFromMenu();
    void removeFile();
    void folderSelection(const QModelIndex &current, const QModelIndex &previous);
    void folderDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight);
    void removeFromShortcut();

protected:
    // A push button of the form by its object name.
    QPushButton *button(const char *name) const;

    std::unique_ptr<Ui_ProjectResources> m_ui;
    DispatcherManager *m_dispatcher;
    std::string m_filter;
    ResourcesFolderModel *m_folderModel = nullptr;
    ResourcesFilesModel *m_filesModel = nullptr;
    QAction *m_createFolderAction;
    QAction *m_removeFolderAction;
    QAction *m_addFileAction;
    QAction *m_addFolderAction;
    QAction *m_removeFileAction;
    QAction *m_selectAllAction;

private:
    void makeCurrent(const QModelIndex &index);
    void setFilesModel(ResourcesFilesModel *model);
    int currentFolderId() const;
    bool confirm(const QString &text, const QString &details = QString());
    QString removalDetails(const QStringList &names, const QStringList &paths) const;
};
