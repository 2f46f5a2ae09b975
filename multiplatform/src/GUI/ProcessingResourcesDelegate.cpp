/*
 * Reports import progress and records a request to stop. Stopping is cooperative: the click only
 * sets a flag, and the importing code has to check isStopped between updates.
 */
#include "ProcessingResourcesDelegate.h"

#include "ui_ProcessingResources.h"

#include <QApplication>
#include <QFontMetrics>

ProcessingResourcesDelegate::ProcessingResourcesDelegate(DispatcherManager *dispatcher,
                                                         QWidget *parent)
    : QDialog(parent)
    , m_ui(new Ui_ProcessingResources)
    , m_dispatcher(dispatcher)
{
    // Before the form exists: changing the flags of a built form re-styles all of it.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    m_ui->setupUi(this);
    connect(m_ui->stopButton, &QPushButton::clicked, this,
            &ProcessingResourcesDelegate::stopProcessing);
}

ProcessingResourcesDelegate::~ProcessingResourcesDelegate() = default;

void ProcessingResourcesDelegate::showProcessingWindow()
{
    // Undoes the state a stopped run leaves behind; otherwise the next import would count as
    // stopped from its start.
    m_stopped = false;
    m_ui->stopButton->setEnabled(true);
    setWindowModality(Qt::WindowModal);
    show();
}

void ProcessingResourcesDelegate::updateLabel(const std::string &path)
{
    QLabel *label = m_ui->labelFile;
    const QString text = QString::fromUtf8(path.data(), static_cast<int>(path.size()));
    // Measured with the label's own font and two pixels short of its width: a 200 pixel label gets
    // text of at most 198.
    label->setText(label->fontMetrics().elidedText(text, Qt::ElideRight, label->width() - 2));
    // A waiting click on Stop runs stopProcessing inside this call, so the flag may have changed
    // when updateLabel returns.
    QCoreApplication::processEvents();
}

void ProcessingResourcesDelegate::stopProcessing()
{
    m_stopped = true;
    m_ui->stopButton->setEnabled(false);
}
