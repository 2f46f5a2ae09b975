#pragma once

#include "MainWindowDelegate.h"

class WebBrowserLinuxDelegate;

// The main window of the Linux build: attaches the platform controllers, runs the start-up
// chain and quits when the window closes (there is no dock to keep the program in).
// Profiles and lists are saved when the window is destroyed and when the session ends.
class MainWindowLinuxDelegate : public MainWindowDelegate
{
    Q_OBJECT

public:
    MainWindowLinuxDelegate(QStringList arguments, QWidget *parent = nullptr);
    ~MainWindowLinuxDelegate() override;

    bool eventFilter(QObject *watched, QEvent *event) override;

    WebBrowserLinuxDelegate *editorView() const { return m_editorView; }

public slots:
    void showSettingsWindow() override;
    void showPreferencesWindow() override;
    void closeDialog();
    void quitting();

protected:
    void uiCustomizations() override;
    void closeEvent(QCloseEvent *event) override;

private slots:
    void saveRecipientData();

private:
    void createPlatformControllers();

    WebBrowserLinuxDelegate *m_editorView = nullptr;
};
