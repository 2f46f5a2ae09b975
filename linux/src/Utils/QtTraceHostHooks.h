#pragma once

#include "TraceHostHooks.h"

#include <QObject>
#include <QPointer>
#include <QRect>

#include <atomic>

class QPlainTextEdit;

// The trace system's host hooks for this Qt application. Everything that touches widgets or
// the screen runs on the GUI thread: the screen size and depth come from the primary QScreen,
// the modifier keys from QGuiApplication, boxes are QMessageBoxes and the log window is a
// fixed-pitch QPlainTextEdit that receives its text through queued calls. Other threads get
// the screen values last seen on the GUI thread and no modifier keys.
//
// main() creates one after the QApplication and installs it with TraceHostHooks::Install;
// it uninstalls itself when destroyed.
class QtTraceHostHooks : public QObject, public TraceHostHooks
{
    Q_OBJECT
public:
    explicit QtTraceHostHooks(QObject *parent = nullptr);
    ~QtTraceHostHooks() override;

    bool IsKeyDown(int key) override;
    void GetDisplaySize(int &width, int &height) override;
    int GetDisplayDepth() override;
    void ShowMessageBox(const wxString &text, const wxString &caption, long style) override;
    void BuildLogWindow(const wxString &title, int x, int y, int width, int height) override;
    void AppendLogWindowText(const wxString &text) override;

    // The log window, or null before BuildLogWindow.
    QPlainTextEdit *logWindow() const;

private:
    bool onGuiThread() const;
    void refreshScreen();
    void buildWindow(const QString &title, const QRect &geometry);
    void appendText(const QString &text);

    std::atomic<int> m_width {0};
    std::atomic<int> m_height {0};
    std::atomic<int> m_depth {0};
    QPointer<QPlainTextEdit> m_window;
};
