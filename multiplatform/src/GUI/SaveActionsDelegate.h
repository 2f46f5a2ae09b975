#pragma once

#include <QDialog>
#include <memory>

class DispatcherManager;
class QCheckBox;
class QShowEvent;
class Ui_DialogSaveAuto;

// The always-save dialog shown before an export or a send when the saved project has
// unsaved changes. Its buttons close it and then continue (save) or finish the pending
// action; the check box stores at once whether to ask next time.
class SaveActionsDelegate : public QDialog
{
    Q_OBJECT

public:
    SaveActionsDelegate(DispatcherManager *dispatcher, QWidget *parent = nullptr);
    ~SaveActionsDelegate() override;

    QCheckBox *alwaysSaveCheckBox() const;

public slots:
    void cancelSave();
    void continueSave();
    void changeAlwaysSaveState(int state);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void route(int type, const std::string &request);

    std::unique_ptr<Ui_DialogSaveAuto> m_ui;
    DispatcherManager *m_dispatcher;
};
