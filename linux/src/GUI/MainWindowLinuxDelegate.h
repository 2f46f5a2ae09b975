#pragma once

#include "LazyDialog.h"
#include "MainWindowDelegate.h"

class PreferencesLinuxDelegate;
class SettingsDelegate;
class SettingsLinuxDelegate;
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
    // The settings window if it was built (it is built when first needed).
    SettingsDelegate *settingsWindow() const override;
    // The settings window, built now if it was not yet.
    SettingsDelegate *ensureSettingsWindow() const { return m_settingsWindow.get(); }
    QWidget *recipientDialogParent() override;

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
    void saveRecipientDataAtEnd();
    // The Ctrl key went down in the application: File and Edit entries (and so their
    // shortcuts) follow the editor's state.
    void validateMenusForShortcut();

private:
    void createPlatformControllers();
    SettingsLinuxDelegate *buildSettingsWindow();

    WebBrowserLinuxDelegate *m_editorView = nullptr;
    LazyDialog<PreferencesLinuxDelegate> m_preferences;
    SettingsLinuxDelegate *m_settings = nullptr;
    LazyDialog<SettingsDelegate> m_settingsWindow;
    bool m_recipientsSaved = false;
};
