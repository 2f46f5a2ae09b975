#pragma once

#include <QApplication>

class QMainWindow;
class QSocketNotifier;

// The application object of the Linux build. SIGTERM and SIGINT end the event loop in order
// (through a self-pipe read on the GUI thread), so the work folder is removed and the
// profiles and lists are saved as on a normal quit. There is no dock to re-open from.
class LinuxApplication : public QApplication
{
    Q_OBJECT

public:
    LinuxApplication(int &argc, char **argv);
    ~LinuxApplication() override;

    void setMainWindow(QMainWindow *window) { m_mainWindow = window; }
    QMainWindow *mainWindow() const { return m_mainWindow; }

private slots:
    void readSignal();

private:
    static void onSignal(int signal);
    void installSignalHandlers();

    QMainWindow *m_mainWindow = nullptr;
    QSocketNotifier *m_notifier = nullptr;
};
