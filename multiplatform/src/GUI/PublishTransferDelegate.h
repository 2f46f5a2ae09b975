#pragma once

#include "ui_DialogPublishTransfer.h"

#include <QDialog>

#include <string>

class DispatcherManager;
class MainWindowDelegate;
class PublishCancelTransferDelegate;

// The window in which a publishing road shows its progress: a headline, a busy bar and a
// growing table of messages (each shown whole, wrapped), with Retry (after a failure) and Cancel.
// While the road runs, closing it (Escape, title bar) asks to cancel, as the Cancel button does.
class PublishTransferDelegate : public QDialog
{
    Q_OBJECT

public:
    PublishTransferDelegate(DispatcherManager *dispatcher, PublishCancelTransferDelegate *cancel,
                            MainWindowDelegate *mainWindow, QWidget *parent);

    // Back to the running state with an empty table; action is what Retry re-sends.
    void startTransfer(int action);
    void stopProgressBar();
    void enableRetryButton();
    void setMessageProgress(const std::string &text);
    // An empty text adds no row.
    void setNotification(const std::string &text);
    // Whether the road can still be cancelled (a send whose message the server holds cannot);
    // a close asked for meanwhile tells why it does not happen.
    void setCancelAllowed(bool allowed);
    // Asked before Retry starts the action again; empty: Retry asks nothing.
    void setRetryQuestion(const QString &question);

    int action() const { return m_action; }
    // The road runs: Retry is not offered.
    bool isRunning() const { return !m_ui.pushButtonRetry->isEnabled(); }
    Ui_DialogPublishTransfer &form() { return m_ui; }

public slots:
    void launchRetry();
    void launchCancel();
    void moveScrollBarToBottom(int minimum, int maximum);
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void fitRowsToTexts();
    bool confirmRetry();

    Ui_DialogPublishTransfer m_ui;
    int m_action = 0;
    DispatcherManager *m_dispatcher;
    PublishCancelTransferDelegate *m_cancel;
    MainWindowDelegate *m_mainWindow;
    bool m_closing = false;
    bool m_cancelRefusedShown = false;
    QString m_retryQuestion;
};
