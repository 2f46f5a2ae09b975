// The export dialog driven as a person would: the folder dialog, the overwrite question and
// the success notice, with the real export controller, file-system controller and preference
// store ("LAST_EXPORT_PATH" in a real settings database). The application-flow controller is
// a stand-in that continues as its continue steps do; opening a folder is only recorded
// (offscreen Qt opens nothing).
#include "../Controllers/DialogTestSupport.h"

#include "AppController.h"
#include "AppResources.h"
#include "ExportController.h"
#include "ExportDelegate.h"
#include "FileSystemController.h"
#include "FileSystemLinuxController.h"
#include "HelpController.h"
#include "MessageCodes.h"
#include "MySettingsHelper.h"
#include "PreferencesController.h"
#include "ProjectController.h"
#include "TestEnvironment.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

using TestEnvironment::makeTempDir;
using TestEnvironment::writeFile;

namespace {

// The real file-system controller, except that opening a file is only recorded.
class FilesOpeningNothing : public FileSystemLinuxController
{
public:
    using FileSystemLinuxController::FileSystemLinuxController;

    void TreatMessage(int type, std::string &text) override
    {
        // text is the request on the way in and the reply on the way out. The base class is
        // skipped for this type, as it would really open the folder.
        if (type == FileSystemController::OpenFileMessage) {
            opened.push_back(JsonHelper::pathOf(text));
            text = "{\"success\":true}\n";
            return;
        }
        FileSystemLinuxController::TreatMessage(type, text);
    }

    // The paths in order of arrival. A test that goes through several cases has to clear it
    // between them.
    std::vector<std::string> opened;
};

// Types the path into the name field of Qt's own file dialog, which has the object name
// "fileNameEdit"; a native dialog has no such child. accept is protected in QFileDialog, so it is
// called by name, and queued so that the dialog closes after the calling handler has returned.
void chooseFolder(QFileDialog *dialog, const std::string &folder)
{
    dialog->findChild<QLineEdit *>("fileNameEdit")->setText(QString::fromStdString(folder));
    QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
}

// Each test arms handlers for the dialogs it expects, starts the export through the dispatcher,
// and then checks which application-flow message followed and which folder the preference store
// now holds.
class ExportDialogFlows : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { AppResources::init(); }

    void SetUp() override
    {
        // Must come before writableLocation is asked. It gives each test its own settings
        // database, so an export path stored by one test is not offered in the next.
        setenv("XDG_DATA_HOME", makeTempDir("data").c_str(), 1);
        dataFolder =
                QStandardPaths::writableLocation(QStandardPaths::AppDataLocation).toStdString();
        // writableLocation names the folder but does not create it.
        std::filesystem::create_directories(dataFolder);
        MySettingsHelper::SetDefaultGlobalSettingsKey(
                "TestGlobalSettingsKey0123456789abcdefghijklmnopqrstuvwxyz");
        dispatcher.AttachReceiver(MessageCodes::FileSystemController, &files);
        dispatcher.AttachReceiver(MessageCodes::PreferencesController, &prefs);
        dispatcher.AttachReceiver(MessageCodes::ExportController, &exporter);
        // Needs the preference store attached above. A failed ASSERT in SetUp makes gtest skip the
        // test body.
        ASSERT_EQ(dispatcher.Ask(PreferencesController::InitSettingsMessage), "{}");
        // The project name decides the folder that is written: "Spring" exports into
        // "Spring_exported" inside the chosen folder.
        project.answer(ProjectController::GetProjectNameMessage, "{\"projectName\":\"Spring\"}\n");
        // The continue steps run the export and answer their request unchanged.
        app.replies[AppController::DoContinueProjectActionMessage] =
                [](const std::string &request) { return request; };
        chosen = makeTempDir("chosen");
    }

    // The dispatcher is the first member and outlives these receivers, so they are detached here,
    // before it could be left with pointers to destroyed objects.
    void TearDown() override
    {
        dispatcher.DeAttachReceiver(MessageCodes::ExportController);
        dispatcher.DeAttachReceiver(MessageCodes::PreferencesController);
        dispatcher.DeAttachReceiver(MessageCodes::FileSystemController);
    }

    // Asks the store through the dispatcher, as the application does. With no path stored yet the
    // answer is the data folder.
    std::string lastExportFolder()
    {
        return JsonHelper::pathOf(dispatcher.Ask(PreferencesController::GetLastExportPathMessage));
    }

    // Blocks until the dialogs have been answered, so the handlers must be armed before it is
    // called.
    void startExport()
    {
        EXPECT_EQ(dispatcher.Ask(ExportController::ExportSelectDirExportDialogMessage), "{}");
    }

    // Declared first and therefore destroyed last, because the members below hold a pointer to it.
    DispatcherManager dispatcher;
    // One log shared by the recorders below, so it has to exist before them.
    std::vector<RecordingReceiver::Call> calls;
    RecordingReceiver logger {&dispatcher, MessageCodes::LoggerController, &calls,
                              RecordingReceiver::Unanswered::Empty};
    RecordingReceiver app {&dispatcher, MessageCodes::AppController, &calls};
    RecordingReceiver project {&dispatcher, MessageCodes::ProjectController, &calls};
    RecordingReceiver help {&dispatcher, MessageCodes::HelpController, &calls};
    FilesOpeningNothing files {&dispatcher};
    PreferencesController prefs {&dispatcher};
    // Parent and owner of dialog: it must be built first, and it deletes the dialog, which is why
    // nothing else here does.
    QWidget window;
    ExportDelegate *dialog = new ExportDelegate(&dispatcher, &window);
    ExportController exporter {dialog, &dispatcher};
    std::string dataFolder;
    std::string chosen;
};

} // namespace

TEST_F(ExportDialogFlows, CancellingTheFolderDialogEndsTheActionAndStoresNothing)
{
    QString title, start;
    bool foldersOnly = false;
    whenModalIs<QFileDialog>([&](QFileDialog *folders) {
        title = folders->windowTitle();
        start = folders->directory().absolutePath();
        // Qt has two ways to ask for folders alone: the DirectoryOnly mode, or the Directory mode
        // with the ShowDirsOnly option. Either one passes.
        foldersOnly = folders->fileMode() == QFileDialog::DirectoryOnly
                || (folders->fileMode() == QFileDialog::Directory
                    && folders->testOption(QFileDialog::ShowDirsOnly));
        EXPECT_EQ(folders->parentWidget(), &window);
        folders->reject();
    });
    startExport();

    EXPECT_EQ(title, "Select Export Folder");
    EXPECT_EQ(start.toStdString(), dataFolder); // nothing stored yet: the data folder
    EXPECT_TRUE(foldersOnly);
    // Cancelling must still finish the action, exactly once; otherwise the application flow would
    // go on waiting for the export.
    EXPECT_EQ(app.count(AppController::DoFinishProjectActionMessage), 1);
    EXPECT_EQ(app.count(AppController::DoContinueProjectActionMessage), 0);
    EXPECT_EQ(lastExportFolder(), dataFolder);
}

TEST_F(ExportDialogFlows, AFreshFolderContinuesTheExportAndIsOfferedNextTime)
{
    whenModalIs<QFileDialog>([&](QFileDialog *folders) { chooseFolder(folders, chosen); });
    startExport();
    // The request carries the folder as chosen, not the "Spring_exported" folder inside it.
    EXPECT_EQ(app.requests(AppController::DoContinueProjectActionMessage),
              std::vector<std::string> {JsonHelper::pathText(chosen)});
    EXPECT_EQ(app.count(AppController::DoFinishProjectActionMessage), 0);
    EXPECT_EQ(lastExportFolder(), chosen);

    // The next export starts where the last one went.
    QString start;
    // The first handler is used up by the first export, so the second needs its own.
    whenModalIs<QFileDialog>([&](QFileDialog *folders) {
        start = folders->directory().absolutePath();
        folders->reject();
    });
    startExport();
    EXPECT_EQ(start.toStdString(), chosen);
}

TEST_F(ExportDialogFlows, AnEarlierExportIsReplacedOnlyAfterTheOverwriteQuestion)
{
    // A file from an earlier export, at the place where this project would write, is what brings
    // up the question.
    writeFile(chosen + "/Spring_exported/welcome.html", "earlier\n");
    // Cancel comes first because it must leave the stored path at the data folder; after an OK the
    // chosen folder would be stored already.
    for (const bool overwrite : {false, true}) {
        SCOPED_TRACE(overwrite ? "OK" : "Cancel");
        app.clear();
        QString text, informative;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QMessageBox::StandardButtons buttons;
        bool okIsDefault = false;
        whenModalIs<QFileDialog>([&](QFileDialog *folders) {
            // Armed inside the folder handler, before the folder is accepted, because the question
            // appears as a result of that accept.
            whenModalIs<QMessageBox>([&](QMessageBox *box) {
                text = box->text();
                informative = box->informativeText();
                icon = box->icon();
                buttons = box->standardButtons();
                okIsDefault = box->defaultButton() == box->button(QMessageBox::Ok);
                QTest::mouseClick(box->button(overwrite ? QMessageBox::Ok : QMessageBox::Cancel),
                                  Qt::LeftButton);
            });
            chooseFolder(folders, chosen);
        });
        startExport();

        EXPECT_EQ(text, "Any changes made to a previous export will be lost.");
        EXPECT_EQ(informative, "Do you want to overwrite existing files?");
        EXPECT_EQ(icon, QMessageBox::Warning);
        EXPECT_EQ(buttons, QMessageBox::Ok | QMessageBox::Cancel);
        EXPECT_TRUE(okIsDefault);
        // The two answers exclude each other: Cancel gives one finish and no continue, OK gives
        // one continue and no finish.
        EXPECT_EQ(app.count(AppController::DoFinishProjectActionMessage), overwrite ? 0 : 1);
        EXPECT_EQ(app.count(AppController::DoContinueProjectActionMessage), overwrite ? 1 : 0);
        EXPECT_EQ(lastExportFolder(), overwrite ? chosen : dataFolder);
    }
}

TEST_F(ExportDialogFlows, TheSuccessNoticeNamesTheFolderAndOffersToOpenIt)
{
    EXPECT_EQ(dialog->windowTitle(), "Email Project Successfully Exported");
    EXPECT_EQ(dialog->objectName(), "ExportDialog");
    EXPECT_FALSE(dialog->windowFlags() & Qt::WindowContextHelpButtonHint);
    EXPECT_EQ(dialog->form().helpPushButton->width(), 32);
    EXPECT_TRUE(dialog->form().helpPushButton->isFlat());
    EXPECT_EQ(dialog->form().openPushButton->text(), "Open Folder");

    const std::string shortPath = "/tmp/S_exported";
    // Adds 1 + 120 + 16 = 137 characters to the chosen folder, too many for the label. Neither
    // folder has to exist, as opening is just recorded.
    const std::string longPath = chosen + "/" + std::string(120, 'd') + "/Spring_exported";
    struct Case
    {
        std::string folder;
        bool cut;
    };
    for (const Case &c : {Case {shortPath, false}, Case {longPath, true}}) {
        SCOPED_TRACE(c.folder);
        // Cleared in each round, or the second round would also find the folder and the help
        // request of the first.
        files.opened.clear();
        help.clear();
        QString shown, tip;
        whenModalIs<ExportDelegate>([&](ExportDelegate *notice) {
            shown = notice->form().folderLabel->text();
            tip = notice->form().folderLabel->toolTip();
            // Open Folder and Help are clicked while the notice is up; OK goes last because it
            // closes the notice.
            QTest::mouseClick(notice->form().openPushButton, Qt::LeftButton);
            QTest::mouseClick(notice->form().helpPushButton, Qt::LeftButton);
            QTest::mouseClick(notice->form().okButton, Qt::LeftButton);
        });
        dialog->showSuccessExport(c.folder);

        EXPECT_FALSE(dialog->isVisible());
        if (c.cut) {
            // A cut path is the beginning of the folder plus one ellipsis character (U+2026).
            // chopped(1) takes that off before the comparison, and the tool tip then holds the
            // full path. A path that fits has no tool tip.
            EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
            EXPECT_TRUE(QString::fromStdString(c.folder).startsWith(shown.chopped(1)));
            EXPECT_EQ(tip.toStdString(), c.folder);
        } else {
            EXPECT_EQ(shown.toStdString(), c.folder);
            EXPECT_TRUE(tip.isEmpty());
        }
        EXPECT_EQ(files.opened, std::vector<std::string> {c.folder});
        EXPECT_EQ(help.count(HelpController::DisplayHelpDialogMessage), 1);
    }
}
