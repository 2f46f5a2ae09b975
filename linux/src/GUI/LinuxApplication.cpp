#include "LinuxApplication.h"

#include <QSocketNotifier>
#include <QWidget>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {
// Read end [0] and write end [1] of the self-pipe; the handler only writes one byte.
int g_signalPipe[2] = {-1, -1};
} // namespace

LinuxApplication::LinuxApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
    installSignalHandlers();
}

LinuxApplication::~LinuxApplication()
{
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    delete m_notifier;
    for (int &fd : g_signalPipe) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

void LinuxApplication::installSignalHandlers()
{
    if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::perror("Postwright: no signal pipe");
        return;
    }
    m_notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &LinuxApplication::readSignal);

    struct sigaction action = {};
    action.sa_handler = &LinuxApplication::onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

void LinuxApplication::onSignal(int signal)
{
    // Async-signal-safe: one write, errno kept for the interrupted code.
    const int saved = errno;
    const char byte = char(signal);
    ssize_t written = ::write(g_signalPipe[1], &byte, 1);
    (void)written;
    errno = saved;
}

void LinuxApplication::readSignal()
{
    char buffer[16];
    while (::read(g_signalPipe[0], buffer, sizeof buffer) > 0) { }
    m_quitRequested = true;
    // Ends every running loop, the dialogs' nested ones included; a dialog loop started after
    // this returns at once, until the main loop starts again.
    quit();
    hideModalWidgets();
}

void LinuxApplication::hideModalWidgets()
{
    // Hidden rather than closed: closing a dialog may ask a question (the transfer dialog asks
    // whether to cancel). Each hide leaves the modal stack; the bound guards against a widget
    // that stays.
    const int kMaxModalWidgets = 64;
    for (int n = 0; n < kMaxModalWidgets; ++n) {
        QWidget *modal = activeModalWidget();
        if (!modal)
            return;
        modal->hide();
    }
}

int LinuxApplication::run()
{
    // A signal taken by a dialog's loop before the main loop ran (a start-up alert opened while
    // the main window is built) ended only that loop, and exec() starts with a fresh quit
    // state: the quit is asked again from inside the main loop, which then ends as on any quit
    // (aboutToQuit: the lists are saved and the work folder is removed).
    if (m_quitRequested)
        QMetaObject::invokeMethod(this, &QCoreApplication::quit, Qt::QueuedConnection);
    return exec();
}
