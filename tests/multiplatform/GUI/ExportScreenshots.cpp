// Saves pictures of the export success notice (a short and a cut folder path) and of the
// overwrite question into the folder given as the first argument. Run under xvfb-run.
#include "../Controllers/DialogTestSupport.h"

#include "ExportController.h"
#include "ExportDelegate.h"
#include "FileSystemController.h"
#include "MessageCodes.h"
#include "PreferencesController.h"
#include "ProjectController.h"
#include "ScreenshotProgram.h"

#include <QFileDialog>
#include <QMessageBox>

namespace {

// Grabs the first visible modal window of class T into path, then closes it.
template<class T> void grabModal(const QString &path, bool &ok)
{
    // Returns at once; the picture is taken later, when the modal window is up. path is copied
    // because the caller's temporary string is gone by then, while ok is held by reference and
    // must outlive the window. The &= keeps an earlier failure.
    whenModalIs<T>([path, &ok](T *modal) {
        ok &= saveScreenshot(modal, path);
        modal->close();
    });
}

} // namespace

// Exits with 2 when the program could not start, 1 when a picture could not be saved and 0
// otherwise.
int main(int argc, char **argv)
{
    ScreenshotProgram program(argc, argv, "export_screenshots");
    if (!program.started())
        return 2;
    const QString out = program.folder();
    DispatcherManager &dispatcher = program.dispatcher();
    RecordingReceiver project(&dispatcher, MessageCodes::ProjectController);
    project.answer(ProjectController::GetProjectNameMessage, "{\"projectName\":\"Spring Sale\"}\n");
    RecordingReceiver files(&dispatcher, MessageCodes::FileSystemController);
    // Every question whether a file exists is answered with yes, so the export finds an earlier
    // one and has to ask.
    files.answer(FileSystemController::FileExistsMessage, "{\"exists\":true}\n");
    RecordingReceiver prefs(&dispatcher, MessageCodes::PreferencesController);
    prefs.answer(PreferencesController::GetLastExportPathMessage, "{\"path\":\"/tmp\"}\n");
    RecordingReceiver flow(&dispatcher, MessageCodes::AppController);
    bool ok = true;

    QWidget window;
    window.resize(900, 600);
    ExportDelegate dialog(&dispatcher, &window);
    ExportController exporter(&dialog, &dispatcher);
    dispatcher.AttachReceiver(MessageCodes::ExportController, &exporter);

    // Must be armed before showSuccessExport, which blocks until the notice is closed.
    grabModal<ExportDelegate>(out + "/export-dialog.png", ok);
    dialog.showSuccessExport("/home/sam/Documents/Newsletters/Spring Sale_exported");
    grabModal<ExportDelegate>(out + "/export-dialog-long-path.png", ok);
    dialog.showSuccessExport("/home/sam/Documents/Brightfen Newsletters/2027/Campaigns for the "
                             "spring season/Spring Sale_exported");

    // The question before an earlier export is replaced.
    auto *timer = new QTimer;
    // One timer handles both dialogs in turn: ticks accept the folder dialog until the question
    // has taken its place.
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [&]() {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *folders = qobject_cast<QFileDialog *>(modal)) {
            if (folders->isVisible())
                QMetaObject::invokeMethod(folders, "accept", Qt::QueuedConnection);
        } else if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            if (box->isVisible()) {
                // Stopped first, so that a tick during the saving cannot handle the same box
                // again.
                timer->stop();
                ok &= saveScreenshot(box, out + "/export-overwrite-question.png");
                // Answers the question with a refusal, so no export follows the picture.
                box->reject();
            }
        }
    });
    timer->start();
    dialog.showExportDialog();
    // showExportDialog has returned, so both dialogs are closed and the timer is no longer needed.
    delete timer;

    // The exporter is destroyed before the program and its dispatcher, so it is detached first.
    dispatcher.DeAttachReceiver(MessageCodes::ExportController);
    return ok ? 0 : 1;
}
