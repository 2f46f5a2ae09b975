#pragma once

#include "LazyDialog.h"
#include "MessageReceiver.h"

#include <string>

class ExportDelegate;

// Exports the open project as web pages or as e-mail HTML into a folder the user chose (the
// images placed on the hosted service first when possible) and sends the last exported e-mail
// as a test. It does no file work itself: it names the export folder, has the file-system
// controller remove it and the project controller write into it.
class ExportController : public MessageReceiver
{
public:
    // Message types, one per handler (the controller code follows from the type).
    enum MessageType {
        ExportAsWebMessage = 24100,
        ExportAsEmailMessage = 24101,
        ExportAsEmailUploadSuccessMessage = 24102,
        CheckExportExistsMessage = 24103,
        ExportSelectDirExportDialogMessage = 24104,
        ExportShowHelpDialogMessage = 24105,
        SendTestExportEmailMessage = 24106,
        DoSendTestExportEmailMessage = 24107,
    };

    // delegate may be null: no folder dialog and no success notice are shown then.
    ExportController(LazyDialog<ExportDelegate> delegate, DispatcherManager *dispatcher);

    virtual std::string ExportAsWeb(const std::string &request);
    virtual std::string ExportAsEmail(const std::string &request);
    virtual std::string ExportAsEmailUploadSuccess(const std::string &request);
    virtual std::string CheckExportExists(const std::string &request);
    virtual std::string ExportSelectDirExportDialog(const std::string &request);
    virtual std::string ExportShowHelpDialog(const std::string &request);
    virtual std::string SendTestExportEmail(const std::string &request);
    virtual std::string DoSendTestExportEmail(const std::string &request);

    const std::string &exportFolder() const { return m_exportFolder; }

protected:
    virtual void showExportDirDialog();
    virtual void showSuccessExport(const std::string &folder);
    // A web export that did not write everything: an alert naming the folder, no notice.
    virtual void showFailedExport(const std::string &folder);

private:
    // chosen + "/" + project name + "_exported"; "" when no safe folder results.
    std::string exportFolderIn(const std::string &chosen);
    std::string workFolder();

    LazyDialog<ExportDelegate> m_delegate;
    std::string m_exportFolder;
    std::string m_exportHtml;
};
