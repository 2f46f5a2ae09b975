#pragma once

#include <QDialog>
#include <string>

#include "ui_HelpDialog.h"

class DispatcherManager;

// The help note of 31100: a bold line, a message and a help link, in a small modal dialog
// that is re-filled for each request.
class HelpDelegate : public QDialog
{
    Q_OBJECT

public:
    explicit HelpDelegate(DispatcherManager *dispatcher, QWidget *parent = nullptr);

    // Whether an address may be handed to the desktop: http, https and mailto only.
    static bool isOpenableAddress(const QString &address);

    Ui_HelpDialog ui;

public slots:
    void showHelp(const std::string &boldMessage, const std::string &message,
                  const std::string &okButton, const std::string &helpText,
                  const std::string &helpURL);

protected:
    void showEvent(QShowEvent *event) override;

private slots:
    // The link goes through the file-system controller (13101), never straight to the
    // desktop, and only for web and mail addresses.
    void openLink(const QString &link);

private:
    DispatcherManager *m_dispatcher;
};
