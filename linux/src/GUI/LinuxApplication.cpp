#include "LinuxApplication.h"

#include <QSocketNotifier>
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
    quit();
}
