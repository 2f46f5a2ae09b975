/*
 * Sets up and tears down a Qt program that writes pictures to a folder. Construction goes from
 * environment to application to dispatcher to log, and destruction runs back. Without a folder
 * argument nothing is built, so started() must be checked before dispatcher() is used.
 */
#include "ScreenshotProgram.h"

#include "AppResources.h"
#include "DispatcherManager.h"
#include "ErrorLog.h"
#include "MessageCodes.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QDir>

#include <cstdio>

ScreenshotProgram::ScreenshotProgram(int &argc, char **argv, const char *program)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", program);
        return;
    }
    TestEnvironment::isolate();
    m_app = std::make_unique<QApplication>(argc, argv);
    AppResources::init();
    m_folder = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    QDir().mkpath(m_folder);
    m_dispatcher = std::make_unique<DispatcherManager>();
    m_log = std::make_unique<ErrorLog>(m_dispatcher.get());
    m_dispatcher->AttachReceiver(MessageCodes::LoggerController, m_log.get());
}

ScreenshotProgram::~ScreenshotProgram()
{
    // Null when the constructor stopped at the usage text. Detaching comes first, while dispatcher
    // and log both still exist.
    if (m_dispatcher)
        m_dispatcher->DeAttachReceiver(MessageCodes::LoggerController);
    m_log.reset();
    m_dispatcher.reset();
    m_app.reset();
}

bool ScreenshotProgram::started() const
{
    return m_app != nullptr;
}

QString ScreenshotProgram::folder() const
{
    return m_folder;
}

DispatcherManager &ScreenshotProgram::dispatcher()
{
    return *m_dispatcher;
}
