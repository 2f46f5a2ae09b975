#pragma once

#include "ui_MainWindowClass.h"

#include <QMainWindow>
#include <QRect>
#include <QString>
#include <QStringList>
#include <functional>
#include <string>
#include <vector>

class DispatcherManager;
class MessageReceiver;
class QMenu;
class QToolButton;

// The main window: owns the dispatcher and every controller and dialog, attaches the
// controllers, runs the start-up messages, restores and saves the window geometry and
// tears everything down in order. The platform subclass adds its own controllers.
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
    QString fileToOpen() const { return m_fileToOpen; }

    // The rule for a stored geometry on the screen that holds its top-left point.
    static RestoredGeometry restoreRule(const QRect &stored, const QRect &screen);

    void initControllers();
    void setWindowPreferences();
    void getWindowPreferences();

    QMenu *createPopupMenu() override;

public slots:
    void appReady();
    void openFileDefered();
    virtual void exitApp();
    virtual void showSettingsWindow() = 0;
    virtual void showPreferencesWindow() = 0;

protected:
    virtual void uiCustomizations() = 0;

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

    // Routes one message through the window's dispatcher and returns the answer.
    std::string route(int code, int type, const std::string &request = std::string());

    // 13103 FileExists through the file-system controller.
    bool fileExists(const QString &path);
    // 13103 for path, then 11117 {"path","external":true} when the file exists.
    void openExternalFile(const QString &path);

    Ui_MainWindowClass m_ui;
    DispatcherManager *m_dispatcher = nullptr;
    bool m_running = true;
    QString m_fileToOpen;
    QToolButton *m_pagesButton = nullptr;
    QAction *m_pagesButtonAction = nullptr;
    QToolButton *m_previewOnButton = nullptr;
    QMenu *m_browsersMenu = nullptr;
    QMenu *m_customMenu = nullptr;

private:
    struct OwnedController
    {
        int code;
        bool attached;
        std::function<void()> destroy;
    };

    void adopt(int code, std::function<void()> destroy, MessageReceiver *receiver);
    void createControllers();
    void initPagesToolbar();
    void initBrowserToolBar();
    void initCustomMenu();
    void layoutToolbar();
    void destroyControllers();

    std::vector<OwnedController> m_controllers;
};
