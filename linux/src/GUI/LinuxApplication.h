#pragma once

#include <QApplication>

class QMainWindow;
class QSocketNotifier;

// The application object of the Linux build. SIGTERM and SIGINT end the program in order
// (through a self-pipe read on the GUI thread), so the work folder is removed and the
// profiles and lists are saved as on a normal quit, also when the signal comes while a modal
// dialog is open or before the main loop runs. There is no dock to re-open from.
class LinuxApplication : public QApplication
{
    Q_OBJECT

public:
    LinuxApplication(int &argc, char **argv);
    ~LinuxApplication() override;

    void setMainWindow(QMainWindow *window) { m_mainWindow = window; }
    QMainWindow *mainWindow() const { return m_mainWindow; }

    // Runs the main event loop (exec()). After a signal taken before it started, it ends at
    // once through the usual quit path.
    int run();

private slots:
    void readSignal();

private:
    static void onSignal(int signal);
    void installSignalHandlers();
    static void hideModalWidgets();

    QMainWindow *m_mainWindow = nullptr;
    QSocketNotifier *m_notifier = nullptr;
    // A SIGTERM or SIGINT has asked the program to end.
    bool m_quitRequested = false;
};
