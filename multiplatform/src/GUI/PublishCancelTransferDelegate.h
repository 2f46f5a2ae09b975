#pragma once

#include "ui_DialogPublishCancelTransfer.h"

#include <QDialog>

class DispatcherManager;
class PublishTransferDelegate;

// Asks for confirmation before a running publishing road is cancelled. Yes ends the road:
// the transfer dialog offers Retry, the upload task is cancelled, the paced texts stop and
// the transfer dialog closes.
class PublishCancelTransferDelegate : public QDialog
{
    Q_OBJECT

public:
    PublishCancelTransferDelegate(DispatcherManager *dispatcher, QWidget *parent);

    void setTransferDelegate(PublishTransferDelegate *transfer);

    Ui_DialogPublishCancelTransfer &form() { return m_ui; }

public slots:
    void cancelTransfer();

protected:
    void showEvent(QShowEvent *event) override;

private:
    Ui_DialogPublishCancelTransfer m_ui;
    DispatcherManager *m_dispatcher;
    PublishTransferDelegate *m_transfer = nullptr;
};
