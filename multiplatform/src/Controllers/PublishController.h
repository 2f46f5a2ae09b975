#pragma once

#include "LazyDialog.h"
#include "MessageReceiver.h"

#include <string>

class PublishCancelTransferDelegate;
class PublishSuccessDelegate;
class PublishTransferDelegate;

// Publishes an e-mail: uploads the images it uses to the user's hosted web address while the
// transfer dialog shows the progress, has the e-mail HTML rewritten to point at them and ends
// the road with the success dialog, the SMTP send or a failure offering Retry.
class PublishController : public MessageReceiver
{
public:
    // Message types, one per handler (the controller code follows from the type).
    enum MessageType {
        StartUploadMessage = 23100,
        CancelUploadMessage = 23101,
        RefreshUploadUIMessage = 23102,
        SuccessUploadUIMessage = 23103,
        ErrorUploadUIMessage = 23104,
        FinishedProgressUIMessage = 23105,
        CheckSuccessNeedToBeShownMessage = 23106,
    };

    // The dialogs may be built when first needed.
    PublishController(DispatcherManager *dispatcher, LazyDialog<PublishTransferDelegate> transfer,
                      LazyDialog<PublishSuccessDelegate> success,
                      LazyDialog<PublishCancelTransferDelegate> cancel);
    ~PublishController() override = default;

    virtual std::string StartUpload(const std::string &request);
    virtual std::string CancelUpload(const std::string &request);
    virtual std::string RefreshUploadUI(const std::string &request);
    virtual std::string SuccessUploadUI(const std::string &request);
    virtual std::string ErrorUploadUI(const std::string &request);
    virtual std::string FinishedProgressUI(const std::string &request);
    virtual std::string CheckSuccessNeedToBeShown(const std::string &request);
    // Starts the transfer dialog with the pending action and runs it modally.
    virtual void startUpload();

    // The application action whose road runs (0 before the first road).
    int pendingAction() const { return m_pendingAction; }

private:
    std::string workFolder();
    // The project's name as the name of its image folder (and of its folder on the service).
    std::string projectFolderName();
    void failExport();

    int m_pendingAction = 0;
    LazyDialog<PublishTransferDelegate> m_transfer;
    LazyDialog<PublishSuccessDelegate> m_success;
    LazyDialog<PublishCancelTransferDelegate> m_cancel;
};
