#include "PreferencesDelegate.h"

#include "DispatcherManager.h"
#include "JsonHelper.h"
#include "MessageCodes.h"

#include <string>

namespace {

enum : int {
    DisplayEditorAlertDialog = 17100,
    GetPreferences = 21102,
    OpenLogFilePreferences = 21105,
};

void route(DispatcherManager *dispatcher, int code, int type, std::string text = std::string())
{
    if (dispatcher)
        dispatcher->RouteMessage(code, type, text);
}

} // namespace

PreferencesDelegate::PreferencesDelegate(DispatcherManager *dispatcher, QWidget *parent)
    : QDialog(parent)
    , m_dispatcher(dispatcher)
{
    m_ui.setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    m_ui.okButton->setFocus(Qt::OtherFocusReason);

    connect(m_ui.enableLogFileCheckBox, &QCheckBox::clicked, this,
            &PreferencesDelegate::logClicked);
    connect(m_ui.openLogButton, &QPushButton::clicked, this, &PreferencesDelegate::openLogFile);
    connect(m_ui.okButton, &QPushButton::clicked, this, &PreferencesDelegate::ok);
    connect(m_ui.cancelButton, &QPushButton::clicked, this, &PreferencesDelegate::cancel);
}

std::string PreferencesDelegate::restartNotice()
{
    return JsonHelper::alertText("You need to reopen the application to apply the changes.");
}

void PreferencesDelegate::saveData()
{
    route(m_dispatcher, MessageCodes::PreferencesDialogController, GetPreferences);
}

void PreferencesDelegate::ok()
{
    saveData();
    close();
}

void PreferencesDelegate::cancel()
{
    close();
}

void PreferencesDelegate::openLogFile()
{
    route(m_dispatcher, MessageCodes::PreferencesDialogController, OpenLogFilePreferences);
}

void PreferencesDelegate::logClicked(bool)
{
    // The new level is read when the application starts: say so once.
    if (m_noticeShown)
        return;
    m_noticeShown = true;
    route(m_dispatcher, MessageCodes::AlertsController, DisplayEditorAlertDialog, restartNotice());
}

void PreferencesDelegate::showEvent(QShowEvent *event)
{
    setFixedSize(width(), height());
    QDialog::showEvent(event);
}
