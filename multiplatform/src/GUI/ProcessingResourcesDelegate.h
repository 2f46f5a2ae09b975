#pragma once

#include <QDialog>
#include <memory>
#include <string>

class DispatcherManager;
class Ui_ProcessingResources;

// The import progress dialog: shows the path being imported and offers Stop. The import
// runs on the GUI thread; updateLabel is where pending events (a click on Stop) are handled.
class ProcessingResourcesDelegate : public QDialog
{
    Q_OBJECT

public:
    ProcessingResourcesDelegate(DispatcherManager *dispatcher, QWidget *parent = nullptr);
    ~ProcessingResourcesDelegate() override;

    // Clears the stopped flag, enables Stop and opens the dialog without waiting.
    void showProcessingWindow();
    // Shows the path (UTF-8), elided at its right end, then processes pending events once.
    void updateLabel(const std::string &path);
    bool isStopped() const { return m_stopped; }

public slots:
    void stopProcessing();

private:
    std::unique_ptr<Ui_ProcessingResources> m_ui;
    DispatcherManager *m_dispatcher;
    bool m_stopped = false;
};
