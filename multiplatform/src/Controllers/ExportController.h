#pragma once

#include "MessageReceiver.h"

// Exports the open project as web pages or as e-mail HTML into a folder the user chose (the
// images placed on the hosted service first when possible) and sends the last exported e-mail
// as a test.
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
};
