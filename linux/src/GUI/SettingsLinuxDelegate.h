#pragma once

#include "SettingsDelegate.h"

#include <QList>
#include <QPointer>

class QCloseEvent;
class QShowEvent;

// The project settings window of the Linux build: no Cancel button, no minimize button, the
// bottom row only where a page set-up shows it. Every close stores the window's values first
// (a failed store refuses the close); a close the user starts while an export or send check
// is pending ends that pending action, as Cancel would.
class SettingsLinuxDelegate : public SettingsDelegate
{
    Q_OBJECT

public:
    SettingsLinuxDelegate(DispatcherManager *dispatcher, QWidget *parent = nullptr);

    void uiCustomizations() override;
    void showWindow(int flags) override;
    bool canSaveData() override;
    // Dialogs this window opens: they become its children (so they stand above it) when it is
    // first shown. Reparenting a built dialog re-styles all of it, which start-up need not pay.
    void adoptDialogs(const QList<QDialog *> &dialogs);

public slots:
    void changePage(int page) override;
    // Escape closes through closeEvent instead of hiding the window without one.
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void setupEmailLinuxPage();

    QList<QPointer<QDialog>> m_dialogsToAdopt;
};
