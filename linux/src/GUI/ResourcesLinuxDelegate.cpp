/*
 * Lets the user pick resource paths in a PathPickerDialog and returns them as the text of a JSON
 * array, or an empty string when nothing was picked. Both ask methods share askForPaths, which
 * starts from the folder remembered in the preferences and stores a new one after a successful
 * pick. prepareUI fits the button and action texts to the resource type.
 */
#include "ResourcesLinuxDelegate.h"

#include "DispatcherManager.h"
#include "FileSystemController.h"
#include "JsonHelper.h"
#include "PathPickerDialog.h"
#include "PreferencesController.h"

#include <QAction>
#include <QPushButton>

ResourcesLinuxDelegate::ResourcesLinuxDelegate(DispatcherManager *dispatcher, QWidget *parent)
    : ResourcesDelegate(dispatcher, parent)
{ }

std::string ResourcesLinuxDelegate::askForFile()
{
    return askForPaths(false);
}

std::string ResourcesLinuxDelegate::askForFolder()
{
    return askForPaths(true);
}

std::string ResourcesLinuxDelegate::askForPaths(bool foldersOnly)
{
    // Without a dispatcher the start is empty, and the picker opens at the home folder.
    const std::string start = m_dispatcher ? JsonHelper::pathOf(m_dispatcher->Ask(
                                      PreferencesController::GetLastResourcesPathMessage))
                                           : std::string();
    QStringList suffixes;
    // A filter such as "png|jpg" gives two suffixes; an empty one leaves the list empty, which
    // lets every file through.
    if (!foldersOnly && !m_filter.empty())
        suffixes = QString::fromUtf8(m_filter.c_str()).split('|', Qt::SkipEmptyParts);
    PathPickerDialog picker(foldersOnly ? PathPickerDialog::FoldersOnly
                                        : PathPickerDialog::FilesAndFolders,
                            suffixes, QString::fromUtf8(start.c_str()), this);
    if (picker.exec() != QDialog::Accepted || picker.selectedPaths().isEmpty())
        return std::string();
    Json::Value paths(Json::arrayValue);
    for (const QString &path : picker.selectedPaths())
        paths.append(path.toUtf8().toStdString());
    if (m_dispatcher) {
        // The first path alone decides the folder to remember. The 0u picks the array index
        // overload, as a plain 0 could also mean a null key pointer.
        const std::string parent =
                m_dispatcher->Ask(FileSystemController::DeleteLastPathComponentMessage,
                                  JsonHelper::pathText(paths[0u].asString()));
        m_dispatcher->Ask(PreferencesController::SetLastResourcesPathMessage, parent);
    }
    return JsonHelper::WriteJsonToString(paths);
}

void ResourcesLinuxDelegate::prepareUI(const std::string &filter, const std::string &type,
                                       bool picker)
{
    prepareWindow(filter);
    struct Labels
    {
        const char *type;
        const char *add;
        const char *remove;
    };
    static const Labels labels[] = {
            {"any", "Add Images/Folders", "Remove File"},
            {"image", "Add Images/Folders", "Remove Image"},
            {"stylesheet", "Add Stylesheets", "Remove Stylesheet"},
            {"script", "Add Scripts", "Remove Script"},
    };
    // A type outside the table keeps the texts already set.
    for (const Labels &entry : labels) {
        if (type != entry.type)
            continue;
        button("addFileButton")->setText(entry.add);
        m_addFileAction->setText(entry.add);
        button("removeFileButton")->setText(entry.remove);
        m_removeFileAction->setText(entry.remove);
    }
    button("cancelButton")->setVisible(picker);
    button("okButton")->setText(picker ? "Select" : "OK");
    // The file picker accepts folders as well, so the separate folder entries are not shown.
    button("addFolderButton")->hide();
    m_addFolderAction->setVisible(false);
}
