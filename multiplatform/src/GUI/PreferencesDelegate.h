#pragma once

#include "ui_DialogPreferences.h"

#include <QDialog>
#include <string>

class DispatcherManager;

// The Preferences window: log file on or off, "Open Log", and whether three messages are
// shown. It only shows values; the preferences dialog controller (21000) fills and reads it.
// Closing only hides it, and every showing is filled again from the store.
class PreferencesDelegate : public QDialog
{
    Q_OBJECT

public:
    PreferencesDelegate(DispatcherManager *dispatcher, QWidget *parent = nullptr);

    Ui_DialogPreferences &form() { return m_ui; }

    // The 17100 request of the notice that a new log level needs a restart.
    static std::string restartNotice();

    // Reads the window and stores it (21102).
    void saveData();

public slots:
    void ok();
    void cancel();
    void openLogFile();
    void logClicked(bool checked);

protected:
    void showEvent(QShowEvent *event) override;
    // Platform adjustments of the form, run by the platform subclass's constructor.
    virtual void uiCustomizations() = 0;

    Ui_DialogPreferences m_ui;
    DispatcherManager *m_dispatcher;
    bool m_noticeShown = false;
};
