#pragma once

#include <QString>

#include <memory>

class DispatcherManager;
class ErrorLog;
class QApplication;

// The common start of the programs that save pictures of dialogs for docs/screenshots: checks
// for the output folder argument, isolates the environment, starts the application with its
// resources and a dispatcher with the error log attached. Declare it first in main so that
// everything the program builds on it goes first.
class ScreenshotProgram
{
public:
    // Prints "usage: program OUTPUT_FOLDER" when the folder argument is missing.
    ScreenshotProgram(int &argc, char **argv, const char *program);
    ~ScreenshotProgram();

    // False when the usage was printed: main then returns 2.
    bool started() const;
    // The output folder, absolute and created.
    QString folder() const;
    DispatcherManager &dispatcher();

private:
    std::unique_ptr<QApplication> m_app;
    std::unique_ptr<DispatcherManager> m_dispatcher;
    std::unique_ptr<ErrorLog> m_log;
    QString m_folder;
};
