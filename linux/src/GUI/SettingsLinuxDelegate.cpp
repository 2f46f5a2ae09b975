#include "SettingsLinuxDelegate.h"

#include "AppController.h"

#include <QCloseEvent>

SettingsLinuxDelegate::SettingsLinuxDelegate(DispatcherManager *dispatcher, QWidget *parent)
    : SettingsDelegate(dispatcher, parent)
{
    m_ui.buttonsFrame->hide();
    m_ui.cancelPushButton->hide();
    // The window manager's close button already arrives as a close event.
    setWindowFlags(windowFlags() & ~Qt::WindowMinimizeButtonHint);
}

void SettingsLinuxDelegate::uiCustomizations() { }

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
