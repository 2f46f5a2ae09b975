#pragma once

#include "MessageReceiver.h"

#include <string>

class QWidget;
class SaveActionsDelegate;

// Message types of the save-actions controller (26000).
namespace SaveActionsMessage {
enum : int {
    SaveDialog = 26100,
    SaveAsDialog = 26101,
    SaveProject = 26102,
    ShowAskForSave = 26103,
    ShowSave = 26104,
    ShowSaveBeforeExportPublish = 26105,
    PublishExportSaveDialog = 26106,
    ShowAutoSaveWhenPublish = 26107,
    RevertToSavedShowDialog = 26108,
    RevertToSavedApply = 26109,
};
} // namespace SaveActionsMessage

// The user-facing steps of saving: save, save as, the question before the open project is
// replaced, the save required before an export or a send, and revert. Each step ends the
// pending action of the application-flow controller (11111), continues it (11112) or routes
// another step here. The project itself is written and reverted by the project controller.
class SaveActionsController : public MessageReceiver
{
public:
    // The dialog's parent (the main window) is also the parent of the boxes and file dialog.
    SaveActionsController(DispatcherManager *dispatcher, SaveActionsDelegate *delegate);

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
    // The name of the entry the project's "position" names, or "" when it names none.
    static std::string currentPageName(const std::string &projectText);
    void finishAction();
    void continueAction();

    SaveActionsDelegate *m_saveDelegate;
};
