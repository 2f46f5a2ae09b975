#pragma once

#include "LazyDialog.h"
#include "ui_MainWindowClass.h"

#include <QMainWindow>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Json {
class Value;
}

class DispatcherManager;
class MessageReceiver;
class NetworkController;
class ProfilesController;
class QMenu;
class QToolButton;
class SessionCredentials;
class SettingsDelegate;

// The main window: owns the dispatcher and every controller and dialog, attaches the
// controllers, runs the start-up messages, restores and saves the window geometry and
// tears everything down in order. Its menus and toolbar turn into messages: to the
// controllers, or to the editor page through the web-view controller. The platform subclass
// adds its own controllers.
class MainWindowDelegate : public QMainWindow
{
    Q_OBJECT

public:
    // What the stored window geometry turns into on a screen.
    struct RestoredGeometry
    {
        enum Kind { Maximised, AsStored, FormGeometry };
        Kind kind;
        QRect rect; // the normal geometry to set (unused for FormGeometry)
    };

    MainWindowDelegate(QStringList arguments, QWidget *parent = nullptr);
    ~MainWindowDelegate() override;

    bool isRunning() const { return m_running; }
    DispatcherManager *dispatcher() const { return m_dispatcher; }
    Ui_MainWindowClass &form() { return m_ui; }
    QToolButton *pagesButton() const { return m_pagesButton; }
    QToolButton *previewOnButton() const { return m_previewOnButton; }
    QMenu *browsersMenu() const { return m_browsersMenu; }
    QMenu *customMenu() const { return m_customMenu; }
    QPoint customMenuPosition() const { return m_customMenuPosition; }
    QString fileToOpen() const { return m_fileToOpen; }

    // The rule for a stored geometry on the screen that holds its top-left point.
    static RestoredGeometry restoreRule(const QRect &stored, const QRect &screen);

    void initControllers();
    void setWindowPreferences();
    void getWindowPreferences();

    QMenu *createPopupMenu() override;

    // Run-time menus, filled by the controllers.
    void addRecentProject(const int &id, const std::string &text);
    void clearRecentProjects();
    void addPageToMenu(const std::string &name, const std::vector<int> &position);
    void clearPages();

public slots:
    void appReady();
    void openFileDefered();
    virtual void exitApp();
    virtual void showSettingsWindow() = 0;
    virtual void showPreferencesWindow() = 0;

    // Called by the preview controller once per browser found.
    void addBrowser(const QString &name, const QPixmap &icon);
    // The editor view asks for the context menu on the editor's content.
    void prepareShowCustomMenu();
    void validateMenuFileItems();
    void validateMenuEditItems();
    void validateMenuActionsItems();
    // Closes the open pop-up menus; nothing to do where menus close themselves.
    virtual void hideMenus();

    // File menu.
    void newBlankProject();
    void newProject();
    void openProject();
    void openRecentProject();
    void exportProjectAsEmail();
    void saveProject();
    void saveProjectAs();
    void revertToSaved();

    // Edit menu: to the editor page while this window is active, else to a focused text field.
    void undoAction();
    void redoAction();
    void cutAction();
    void copyAction();
    void pasteAction();
    void duplicateAction();
    void editTextAction();
    void deleteAction();
    void selectAllAction();

    // View menu.
    void hideToolBar();
    void setFullScreen();

    // Actions menu.
    void showProfiles();
    void showLists();
    void showResources();
    void openDefaultPreviewBrowser();
    void openPreviewBrowser();
    void previewMode();
    void sendEmail();
    void goToLayoutPanelAction();
    void goToElementsPanelAction();
    void goToPropertiesPanelAction();
    void selectParent();

    // Variations menu.
    void openPage();
    void addBlankPage();
    void duplicatePage();
    void showPagesManager();

    // Help menu.
    void openQSG();
    void showStartupWizard();
    void shareApp();
    void featureRequest();
    void humanSupport();
    void showAboutWindow();

    // Toolbar.
    void showPagesMenu();
    void activateToolbar();
    void deactivateToolbar(bool focus);
    void updateHideToolbarMenuItem(bool visible);

protected slots:
    void showCustomMenu();
    void focusChanged(QWidget *old, QWidget *now);
    // Ends the pause after a focus change that stored a window's values.
    void focusChangedTreatedSignal();

protected:
    virtual void uiCustomizations() = 0;
    // The project settings window, once the platform window created it.
    virtual SettingsDelegate *settingsWindow() const { return nullptr; }
    // The parent of the profile, list and server dialogs when they are built.
    virtual QWidget *recipientDialogParent() { return this; }

    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

    // Attaches controller under code right after it was built, and keeps it for teardown.
    // A code that is taken leaves the controller unattached (it is still owned here).
    template<class T> T *attachController(int code, T *controller)
    {
        // T is the exact type the caller built, so deleting through it is sound even where
        // the controller's destructor is not virtual.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdelete-non-virtual-dtor"
        adopt(
                code, [controller] { delete controller; }, controller);
#pragma GCC diagnostic pop
        return controller;
    }
    // Keeps a dialog the window created, to delete it after the controllers and dispatcher.
    template<class T> T *keepDialog(T *dialog)
    {
        m_dialogs.push_back(QPointer<QObject>(dialog));
        return dialog;
    }
    // A dialog that make builds when it is first needed, then kept like the others.
    template<class T, class Make> LazyDialog<T> lazyDialog(Make make)
    {
        return LazyDialog<T>(
                typename LazyDialog<T>::Factory([this, make] { return keepDialog(make()); }));
    }

    // Routes one message through the window's dispatcher and returns the answer.
    std::string route(int type, const std::string &request = std::string());
    // A call into the editor page (14100): {"method"} or {"method","params": text}.
    std::string pageCall(int method);
    std::string pageCall(int method, const Json::Value &params);
    // A page query: its "response" read as a boolean.
    bool pageQuery(int method);

    // 13103 FileExists through the file-system controller.
    bool fileExists(const QString &path);
    // 13103 for path, then 11117 {"path","external":true} when the file exists.
    void openExternalFile(const QString &path);

    // Shows, raises and activates the window and gives it the keyboard focus.
    void windowForward();
    // The focused text field an edit command acts on when the editor is not active: only a
    // widget whose class is exactly QLineEdit or QPlainTextEdit; else null.
    QWidget *focusedTextField() const;
    bool isMainWindowActive() const;

    Ui_MainWindowClass m_ui;
    DispatcherManager *m_dispatcher = nullptr;
    NetworkController *m_network = nullptr;
    // The hosted-account password kept for the run, shared by the network controller and the
    // settings window.
    std::shared_ptr<SessionCredentials> m_sessionCredentials;
    ProfilesController *m_profilesController = nullptr;
    bool m_focusHandled = false;
    bool m_running = true;
    QString m_fileToOpen;
    QToolButton *m_pagesButton = nullptr;
    QAction *m_pagesButtonAction = nullptr;
    QToolButton *m_previewOnButton = nullptr;
    QMenu *m_browsersMenu = nullptr;
    QMenu *m_customMenu = nullptr;
    QPoint m_customMenuPosition;

private:
    struct OwnedController
    {
        int code;
        bool attached;
        std::function<void()> destroy;
        MessageReceiver *receiver;
    };

    void adopt(int code, std::function<void()> destroy, MessageReceiver *receiver);
    void createControllers();
    // With POSTWRIGHT_STARTUP_TRACE set, one line on the standard error when the editor page
    // has loaded for the first time (start-up measurements wait for it); nothing otherwise.
    void traceEditorPageLoaded();
    void connectActions();
    void initPagesToolbar();
    void initBrowserToolBar();
    void initCustomMenu();
    void layoutToolbar();
    void refreshSelectMenu();
    void routeSettingsView(int view);
    void goToPanel(const char *panelName);
    void destroyControllers();
    void destroyDialogs();

    std::vector<OwnedController> m_controllers;
    std::vector<QPointer<QObject>> m_dialogs;
};
