#pragma once

#include "ui_DialogPublishSuccess.h"

#include <QDialog>

#include <string>

class DispatcherManager;

// Shown at the end of an export as e-mail: copy the e-mail HTML, open the folder it was
// written to, or send it as a test. Without a hosted log-in it also suggests logging in.
class PublishSuccessDelegate : public QDialog
{
    Q_OBJECT

public:
    PublishSuccessDelegate(DispatcherManager *dispatcher, QWidget *parent);

    // The folder the e-mail HTML was written to, and that HTML.
    void setSuccessData(const std::string &path, const std::string &html);
    // Brings the dialog to the front again on the next turn of the event loop when visible.
    void CheckIfNeedToBeShown();

    Ui_DialogPublishSuccess &form() { return m_ui; }
    // The text of the link to the e-mail marketing help page.
    static QString serviceProviderText(const QString &url);

public slots:
    void copyHtml();
    void resetCopiedButton();
    void openExportFolder();
    void sendTest();
    void doShowAgain();

protected:
    void showEvent(QShowEvent *event) override;

private slots:
    void openLink(const QString &url);

private:
    Ui_DialogPublishSuccess m_ui;
    int m_naturalHeight = -1;
    int m_naturalWidth = -1;
    std::string m_path;
    std::string m_html;
    DispatcherManager *m_dispatcher;
};
