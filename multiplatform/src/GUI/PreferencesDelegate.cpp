/*
 * Connects the Preferences form to the dispatcher. OK sends the message that makes the controller
 * read the form and then closes the window, while Cancel closes it without sending anything. The
 * log check box takes effect through OK as well; clicking it only brings up a restart notice.
 */
#include "PreferencesDelegate.h"

#include "AlertsController.h"
#include "DispatcherManager.h"
#include "JsonHelper.h"
#include "MessageCodes.h"
#include "PreferencesDialogController.h"

#include <string>

namespace {

// Takes the text by value because callers here need no answer; whatever the dispatcher writes into
// it is dropped.
void route(DispatcherManager *dispatcher, int type, std::string text = std::string())
{
    if (dispatcher)
        dispatcher->RouteMessage(type, text);
}

} // namespace

PreferencesDelegate::PreferencesDelegate(DispatcherManager *dispatcher, QWidget *parent)
    : QDialog(parent)
    , m_dispatcher(dispatcher)
{
    // Before the form exists: changing the flags of a built form re-styles all of it.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    m_ui.setupUi(this);
    m_ui.okButton->setFocus(Qt::OtherFocusReason);

    // Uses clicked, which setChecked does not emit, so filling the form from code never raises the
    // restart notice.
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
    route(m_dispatcher, PreferencesDialogController::GetPreferencesMessage);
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
    route(m_dispatcher, PreferencesDialogController::OpenLogFilePreferencesMessage);
}

// The flag is not reset, so the notice comes once in the life of this window object, not once per
// showing.
void PreferencesDelegate::logClicked(bool)
{
    // The new level is read when the application starts: say so once.
    if (m_noticeShown)
        return;
    m_noticeShown = true;
    route(m_dispatcher, AlertsController::DisplayEditorAlertDialogMessage, restartNotice());
}

void PreferencesDelegate::showEvent(QShowEvent *event)
{
    // Fixes the size at whatever it is when the window is shown, so the person cannot resize it.
    setFixedSize(width(), height());
    QDialog::showEvent(event);
}
