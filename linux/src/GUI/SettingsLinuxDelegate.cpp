#include "SettingsLinuxDelegate.h"

#include "AppController.h"

#include <QCloseEvent>
#include <QShowEvent>

SettingsLinuxDelegate::SettingsLinuxDelegate(DispatcherManager *dispatcher, QWidget *parent)
    // The window manager's close button already arrives as a close event: no minimise.
    : SettingsDelegate(dispatcher, parent, Qt::WindowMinimizeButtonHint)
{
    m_ui.buttonsFrame->hide();
    m_ui.cancelPushButton->hide();
}

void SettingsLinuxDelegate::uiCustomizations() { }

void SettingsLinuxDelegate::adoptDialogs(const QList<QDialog *> &dialogs)
{
    for (QDialog *dialog : dialogs) {
        if (dialog)
            m_dialogsToAdopt.append(dialog);
    }
}

void SettingsLinuxDelegate::showEvent(QShowEvent *event)
{
    // A dialog open right now keeps its parent until a later show (reparenting hides it).
    QList<QPointer<QDialog>> open;
    for (const QPointer<QDialog> &dialog : qAsConst(m_dialogsToAdopt)) {
        if (dialog && dialog->isVisible())
            open.append(dialog);
        else if (dialog)
            dialog->setParent(this, dialog->windowFlags());
    }
    m_dialogsToAdopt = open;
    SettingsDelegate::showEvent(event);
}

void SettingsLinuxDelegate::showWindow(int flags)
{
    setFlags(flags);
    show();
    uiCustomizations();
    activateWindow();
    raise();
}

bool SettingsLinuxDelegate::canSaveData()
{
    return true;
}

void SettingsLinuxDelegate::changePage(int page)
{
    if (page == EmailPage || page == EmptyEmailPage)
        setupEmailLinuxPage();
    else
        m_ui.buttonsFrame->hide();
    SettingsDelegate::changePage(page);
}

void SettingsLinuxDelegate::setupEmailLinuxPage()
{
    const bool keepRow =
            (m_flags & MissingEmailSettings) && (m_flags & (NeedLogin | ImagesNeedLogin));
    if (!keepRow)
        m_ui.buttonsFrame->hide();
}

void SettingsLinuxDelegate::reject()
{
    close();
}

void SettingsLinuxDelegate::closeEvent(QCloseEvent *event)
{
    if (!saveData()) {
        event->ignore();
        return;
    }
    event->accept();
    // A close the window's own buttons started has decided the pending action already.
    if (!closingForAction() && m_flags != 0) {
        route(AppController::DoFinishProjectActionMessage);
        setFlags(0);
    }
}
