#pragma once

#include "LazyDialog.h"
#include "MessageReceiver.h"

#include <string>

class QWidget;
class SaveActionsDelegate;

// The user-facing steps of saving: save, save as, the question before the open project is
// replaced, the save required before an export or a send, and revert. Each step ends the
// pending action of the application-flow controller (11111), continues it (11112) or routes
// another step here. The project itself is written and reverted by the project controller.
class SaveActionsController : public MessageReceiver
{
public:
    // Message types, one per handler (the controller code follows from the type).
    enum MessageType {
        SaveDialogMessage = 26100,
        SaveAsDialogMessage = 26101,
        SaveProjectMessage = 26102,
        ShowAskForSaveMessage = 26103,
        ShowSaveMessage = 26104,
        ShowSaveBeforeExportPublishMessage = 26105,
        PublishExportSaveDialogMessage = 26106,
        ShowAutoSaveWhenPublishMessage = 26107,
        RevertToSavedShowDialogMessage = 26108,
        RevertToSavedApplyMessage = 26109,
    };

    // The dialog's parent (the main window) is also the parent of the boxes and file dialog.
    SaveActionsController(DispatcherManager *dispatcher, LazyDialog<SaveActionsDelegate> delegate);

    virtual std::string SaveDialog(const std::string &request);
    virtual std::string SaveAsDialog(const std::string &request);
    virtual std::string ShowAskForSave(const std::string &request);
    virtual std::string ShowSave(const std::string &request);
    virtual std::string ShowSaveBeforeExportPublish(const std::string &request);
    virtual std::string PublishExportSaveDialog(const std::string &request);
    virtual std::string ShowAutoSaveWhenPublish(const std::string &request);
    virtual std::string RevertToSavedShowDialog(const std::string &request);
    virtual std::string RevertToSavedApply(const std::string &request);
    std::string SaveProject(const std::string &request);

private:
    QWidget *dialogParent() const;
    // The folder the save dialog opens in: the last project folder, unless that is empty or
    // lies in the application's resources; then the documents folder.
    std::string saveStartFolder();
    // The name of the entry the project's "position" names, or "" when it names none.
    static std::string currentPageName(const std::string &projectText);
    void finishAction();
    void continueAction();

    LazyDialog<SaveActionsDelegate> m_saveDelegate;
};
