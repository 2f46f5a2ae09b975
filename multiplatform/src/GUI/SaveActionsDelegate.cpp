#include "SaveActionsDelegate.h"

#include "AppController.h"
#include "DispatcherManager.h"
#include "JsonHelper.h"
#include "MessageCodes.h"
#include "PreferencesController.h"
#include "SaveActionsController.h"
#include "ui_DialogSaveAuto.h"

#include <QCheckBox>
#include <QPushButton>
#include <QShowEvent>

namespace { } // namespace

SaveActionsDelegate::SaveActionsDelegate(DispatcherManager *dispatcher, QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui_DialogSaveAuto>())
    , m_dispatcher(dispatcher)
{
    // Before the form exists: changing the flags of a built form re-styles all of it.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    m_ui->setupUi(this);
    // After the form's own connections, so each button has closed the dialog first.
    connect(m_ui->checkBoxAlwaysSave, &QCheckBox::stateChanged, this,
            &SaveActionsDelegate::changeAlwaysSaveState);
    connect(m_ui->pushButtonCancel, &QPushButton::clicked, this, &SaveActionsDelegate::cancelSave);
    connect(m_ui->pushButtonSave, &QPushButton::clicked, this, &SaveActionsDelegate::continueSave);
}

SaveActionsDelegate::~SaveActionsDelegate() = default;

QCheckBox *SaveActionsDelegate::alwaysSaveCheckBox() const
{
    return m_ui->checkBoxAlwaysSave;
}

void SaveActionsDelegate::cancelSave()
{
    route(AppController::DoFinishProjectActionMessage, "");
}

void SaveActionsDelegate::continueSave()
{
    route(SaveActionsController::SaveDialogMessage, "");
}

void SaveActionsDelegate::changeAlwaysSaveState(int)
{
    // A ticked "Always save" means: do not ask again.
    Json::Value request(Json::objectValue);
    request["show_save_alert"] = m_ui->checkBoxAlwaysSave->isChecked() ? 0 : 1;
    route(PreferencesController::SetShowSaveMessageAlertMessage,
          JsonHelper::WriteJsonToString(request));
}

void SaveActionsDelegate::showEvent(QShowEvent *event)
{
    setFixedSize(size());
    QDialog::showEvent(event);
}

void SaveActionsDelegate::route(int type, const std::string &request)
{
    if (!m_dispatcher)
        return;
    std::string text = request;
    m_dispatcher->RouteMessage(type, text);
}
