#include "PublishTransferDelegate.h"

#include "CommMessagesController.h"
#include "CustomMessageBox.h"
#include "DispatcherManager.h"
#include "MessageCodes.h"
#include "PublishCancelTransferDelegate.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableWidgetItem>
#include <QTimer>

PublishTransferDelegate::PublishTransferDelegate(DispatcherManager *dispatcher,
                                                 PublishCancelTransferDelegate *cancel,
                                                 MainWindowDelegate *mainWindow, QWidget *parent)
    : QDialog(parent)
    , m_dispatcher(dispatcher)
    , m_cancel(cancel)
    , m_mainWindow(mainWindow)
{
    // Before the form exists: changing the flags of a built form re-styles all of it.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    m_ui.setupUi(this);
    connect(m_ui.pushButtonRetry, &QPushButton::clicked, this,
            &PublishTransferDelegate::launchRetry);
    connect(m_ui.pushButtonCancel, &QPushButton::clicked, this,
            &PublishTransferDelegate::launchCancel);
    connect(m_ui.tableMessages->verticalScrollBar(), &QScrollBar::rangeChanged, this,
            &PublishTransferDelegate::moveScrollBarToBottom);
    fitRowsToTexts();
}

void PublishTransferDelegate::fitRowsToTexts()
{
    // A failure text is longer than the row is wide: the form wraps it, never elided, and its
    // row grows to the text's height. A row of one line keeps the table's usual height.
    // Each new row is fitted when it is added (setNotification), all rows only when the
    // column's width changes: fitting every row on each addition would cost the square of the
    // rows of a long publish.
    QTableWidget *table = m_ui.tableMessages;
    QHeaderView *rows = table->verticalHeader();
    rows->setMinimumSectionSize(rows->defaultSectionSize());
    rows->setSectionResizeMode(QHeaderView::Interactive);
    // The header tells of a new width before the column has taken it: the rows are fitted on
    // the next turn of the event loop, once for any number of changes.
    auto *refit = new QTimer(table);
    refit->setSingleShot(true);
    refit->setInterval(0);
    connect(refit, &QTimer::timeout, table, &QTableWidget::resizeRowsToContents);
    connect(table->horizontalHeader(), &QHeaderView::sectionResized, refit,
            [refit](int, int oldSize, int newSize) {
                if (oldSize != newSize)
                    refit->start();
            });
}

void PublishTransferDelegate::startTransfer(int action)
{
    m_ui.labelMessage->clear();
    m_ui.tableMessages->setRowCount(0);
    m_ui.progressBar->setMinimum(0);
    m_ui.progressBar->setMaximum(0);
    m_ui.pushButtonRetry->setEnabled(false);
    m_ui.pushButtonCancel->setEnabled(true);
    m_cancelRefusedShown = false;
    m_retryQuestion.clear();
    m_action = action;
}

void PublishTransferDelegate::stopProgressBar()
{
    m_ui.progressBar->setMinimum(-1);
}

void PublishTransferDelegate::enableRetryButton()
{
    m_ui.pushButtonRetry->setEnabled(true);
    // The road is over: Cancel closes the dialog again, also after a send that could not be
    // cancelled any more.
    m_ui.pushButtonCancel->setEnabled(true);
}

void PublishTransferDelegate::setMessageProgress(const std::string &text)
{
    m_ui.labelMessage->setText(QString::fromStdString(text));
}

void PublishTransferDelegate::setNotification(const std::string &text)
{
    if (text.empty())
        return;
    QTableWidget *table = m_ui.tableMessages;
    const int row = table->rowCount();
    table->insertRow(row);
    auto *item = new QTableWidgetItem(QString::fromStdString(text));
    item->setToolTip(item->text());
    table->setItem(row, 0, item);
    table->resizeRowToContents(row);
}

void PublishTransferDelegate::setCancelAllowed(bool allowed)
{
    m_ui.pushButtonCancel->setEnabled(allowed);
}

void PublishTransferDelegate::setRetryQuestion(const QString &question)
{
    m_retryQuestion = question;
}

bool PublishTransferDelegate::confirmRetry()
{
    CustomMessageBox box(this);
    box.setWindowModality(Qt::WindowModal);
    box.setWindowTitle("Warning");
    box.setIcon(QMessageBox::Warning);
    box.setText(m_retryQuestion);
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(QMessageBox::No);
    box.setCustomWidth(400);
    return box.exec() == QMessageBox::Yes;
}

void PublishTransferDelegate::launchRetry()
{
    if (!m_retryQuestion.isEmpty() && !confirmRetry())
        return;
    close();
    if (!m_dispatcher)
        return;
    m_dispatcher->Ask(CommMessagesController::StopCommunicationMessage);
    // Before any road has set it there is no action to repeat.
    if (m_action == 0)
        return;
    // The action starts on the next turn of the event loop, once this dialog's modal loop
    // has ended: a new road runs this same dialog modally again, which Qt refuses from inside
    // its running loop.
    const int action = m_action;
    DispatcherManager *dispatcher = m_dispatcher;
    QTimer::singleShot(0, this, [dispatcher, action]() {
        std::string text;
        dispatcher->RouteMessage(MessageCodes::AppController, action, text);
    });
}

void PublishTransferDelegate::launchCancel()
{
    // The road runs to its end (a send waiting for the reply to its message): said once.
    if (isRunning() && !m_ui.pushButtonCancel->isEnabled()) {
        if (!m_cancelRefusedShown)
            setNotification("The email is with the server and can no longer be cancelled: "
                            "waiting for its reply...");
        m_cancelRefusedShown = true;
        return;
    }
    if (isRunning()) {
        if (m_cancel)
            m_cancel->exec();
        return;
    }
    // The road has failed: its texts were stopped already, nothing is left to cancel.
    if (m_cancel && m_cancel->isVisible())
        m_cancel->close();
    close();
}

void PublishTransferDelegate::moveScrollBarToBottom(int, int maximum)
{
    m_ui.tableMessages->verticalScrollBar()->setValue(maximum);
}

void PublishTransferDelegate::reject()
{
    // Escape, or a close by the user, while the road runs: the user is asked to cancel.
    if (!m_closing && isRunning()) {
        launchCancel();
        return;
    }
    QDialog::reject();
}

void PublishTransferDelegate::showEvent(QShowEvent *event)
{
    setFixedSize(width(), height());
    QDialog::showEvent(event);
}

void PublishTransferDelegate::closeEvent(QCloseEvent *event)
{
    if (event->spontaneous() && isRunning()) {
        event->ignore();
        launchCancel();
        return;
    }
    // A close by the program goes through reject() without asking.
    m_closing = true;
    QDialog::closeEvent(event);
    m_closing = false;
}
