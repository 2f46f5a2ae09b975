#pragma once

#include "ui_CreateSlugDialog.h"

#include <QDialog>
#include <QPointer>
#include <string>

class DispatcherManager;
class QShowEvent;

// Offers the hosted service's page for adding a web address when the account has none yet:
// "Create Location" opens the page in the browser, "Continue without it" only closes.
class CreateSlugDelegate : public QDialog
{
    Q_OBJECT

public:
    CreateSlugDelegate(DispatcherManager *dispatcher, QWidget *parent);

    Ui_CreateSlugDialog &form() { return m_ui; }
    // The page for adding a web address (https only; read from hosted.create_location_url).
    void setCreateLocationUrl(const std::string &url);
    const std::string &createLocationUrl() const { return m_url; }

    // Runs the dialog modally over the active window; returns when it closes.
    void showWindow();

public slots:
    void createClicked();

protected:
    void showEvent(QShowEvent *event) override;

private slots:
    void openCreatePage();

private:
    Ui_CreateSlugDialog m_ui;
    DispatcherManager *m_dispatcher;
    std::string m_url;
    QString m_intro;
};
