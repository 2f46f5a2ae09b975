// The publish controller with its real transfer, cancel and success dialogs; the neighbouring
// controllers are recording stand-ins.
#include "PublishTestSupport.h"

#include "AlertsController.h"
#include "AppController.h"
#include "AppResources.h"
#include "CloudberthLoginController.h"
#include "CommMessagesController.h"
#include "ErrorLog.h"
#include "ExportController.h"
#include "FileSystemController.h"
#include "MessageCodes.h"
#include "NetworkController.h"
#include "PathUtils.h"
#include "ProjectController.h"
#include "PublishCancelTransferDelegate.h"
#include "PublishController.h"
#include "PublishSuccessDelegate.h"
#include "PublishTransferDelegate.h"
#include "ResourcesController.h"
#include "TestEnvironment.h"
#include "WebBrowserController.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QImage>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

using Unanswered = RecordingReceiver::Unanswered;

// The hex escapes are the two UTF-8 bytes of é. The space after \xA9 ends the escape, since a hex
// escape takes in every hex digit that follows it.
const char kName[] = "My Caf\xC3\xA9 news";
// Percent-encoded form of kName, byte by byte: each space becomes %20 and é becomes %C3%A9.
// SuccessBuildsTheEmailBelowTheUploadedAddress expects it as the last part of the address.
const char kEncodedName[] = "My%20Caf%C3%A9%20news";

Json::Value json(const std::string &text)
{
    return JsonHelper::readObject(text);
}

// Joins the real publish controller and its three real dialogs to one dispatcher, with recorders
// answering for the other controllers. A test sends a message through ask(), which returns only
// when the handler has finished. For a started upload that means after the transfer dialog's modal
// loop has ended, so whatever has to happen inside that loop must be set up beforehand with
// whenModalIs.
class PublishControllerTest : public ::testing::Test
{
protected:
    // Runs once, before the first fixture is constructed, so the resources are set up before any
    // dialog exists.
    static void SetUpTestSuite() { AppResources::init(); }

    // The answers set here let a road run from start to end. A test that needs a failure or other
    // data replaces a single answer and keeps the rest.
    PublishControllerTest()
    {
        dispatcher.AttachReceiver(MessageCodes::LoggerController, &errors);
        dispatcher.AttachReceiver(MessageCodes::PublishController, &publish);
        // The two dialogs refer to each other. The transfer dialog gets the address of cancel in
        // its constructor, so the link back can only be set once both exist.
        cancel.setTransferDelegate(&transfer);
        work = TestEnvironment::makeTempDir("work");
        // Captures this and reads the work folder when the message arrives, not when the answer is
        // installed.
        files.replies[FileSystemController::PathToMessage] = [this](const std::string &) {
            return JsonHelper::pathText(work);
        };
        Json::Value name(Json::objectValue);
        name["projectName"] = kName;
        project.answer(ProjectController::GetProjectNameMessage,
                       JsonHelper::WriteJsonToString(name));
        project.answer(ProjectController::GetProjectDataMessage,
                       R"({"user_email":"ann@example.com","slug_id":"s1","layout_name":"x"})");
        resources.answer(ResourcesController::ExportResourcesMessage, R"({"success":true})");
        exporter.answer(ExportController::ExportAsEmailUploadSuccessMessage,
                        R"({"path":"/out/folder","html":"<p>caf\u00e9</p>"})");
        login.answer(CloudberthLoginController::GetCloudberthTypeAccountMessage,
                     R"({"type":"none"})");
    }
    // Undoes by hand what the constructor attached by hand. The body runs before any member is
    // destroyed, so the dispatcher, the controller and the dialogs are all still alive here.
    ~PublishControllerTest() override
    {
        transfer.hide();
        success.hide();
        dispatcher.DeAttachReceiver(MessageCodes::PublishController);
        dispatcher.DeAttachReceiver(MessageCodes::LoggerController);
    }

    // Synchronous, and also called from inside modal callbacks and recorder answers, where it
    // re-enters the publish controller while an outer ask is still waiting for its result.
    std::string ask(int type, const std::string &request = std::string())
    {
        return dispatcher.Ask(type, request);
    }
    // Message types in order of arrival across all recorders, because they share one log. Messages
    // to the publish controller and the error log do not appear, as neither is given that log.
    std::vector<int> typesSeen() const
    {
        std::vector<int> types;
        for (const ReceivedMessage &message : log)
            types.push_back(message.type);
        return types;
    }
    int rows() { return transfer.form().tableMessages->rowCount(); }
    // n must be an existing row: item() returns null for a cell without an item, and the result is
    // used unchecked. Tests therefore look at rows() first.
    std::string row(int n)
    {
        return transfer.form().tableMessages->item(n, 0)->text().toStdString();
    }
    std::string headline() { return transfer.form().labelMessage->text().toStdString(); }
    // Retry is enabled only once a failure has been reported, so the tests use this to tell a
    // running road from a failed one.
    bool retryOffered() { return transfer.form().pushButtonRetry->isEnabled(); }

    // Declaration order matters here. The dispatcher and the log come before the objects that keep
    // pointers to them, cancel comes before transfer, and publish follows all three dialogs.
    // Destruction runs the other way, so the controller goes before the dialogs and the dispatcher
    // goes last.
    DispatcherManager dispatcher;
    std::vector<ReceivedMessage> log;
    ErrorLog errors {&dispatcher};
    RecordingReceiver app {&dispatcher, MessageCodes::AppController, &log, Unanswered::Empty};
    RecordingReceiver network {&dispatcher, MessageCodes::NetworkController, &log,
                               Unanswered::Empty};
    RecordingReceiver files {&dispatcher, MessageCodes::FileSystemController, &log,
                             Unanswered::Empty};
    RecordingReceiver project {&dispatcher, MessageCodes::ProjectController, &log,
                               Unanswered::Empty};
    RecordingReceiver login {&dispatcher, MessageCodes::CloudberthLoginController, &log,
                             Unanswered::Empty};
    RecordingReceiver alerts {&dispatcher, MessageCodes::AlertsController, &log, Unanswered::Empty};
    RecordingReceiver exporter {&dispatcher, MessageCodes::ExportController, &log,
                                Unanswered::Empty};
    RecordingReceiver resources {&dispatcher, MessageCodes::ResourcesController, &log,
                                 Unanswered::Empty};
    RecordingReceiver comm {&dispatcher, MessageCodes::CommMessagesController, &log,
                            Unanswered::Empty};
    PublishCancelTransferDelegate cancel {&dispatcher, nullptr};
    PublishTransferDelegate transfer {&dispatcher, &cancel, nullptr, nullptr};
    PublishSuccessDelegate success {&dispatcher, nullptr};
    PublishController publish {&dispatcher, &transfer, &success, &cancel};
    std::string work;
};

TEST_F(PublishControllerTest, StartUploadPreparesTheImagesAndWaitsForTheModalDialog)
{
    bool sawModal = false;
    // Must be set up before the ask below, which blocks in the dialog's loop. The
    // FinishedProgressUI message sent from the callback is what ends that loop.
    whenModalIs(&transfer, [&]() {
        sawModal = true;
        EXPECT_FALSE(retryOffered());
        EXPECT_TRUE(transfer.form().pushButtonCancel->isEnabled());
        EXPECT_EQ(0, rows());
        ask(PublishController::FinishedProgressUIMessage, R"({"success":true})");
    });
    EXPECT_EQ("", ask(PublishController::StartUploadMessage, R"({"action":11109})"));
    // Without this flag the test could pass with none of the callback's checks having run.
    EXPECT_TRUE(sawModal);
    EXPECT_FALSE(transfer.isVisible());
    EXPECT_FALSE(success.isVisible()); // a campaign send ends without it

    // The whole sequence is compared, so an additional or reordered message fails too. The old
    // upload root is removed before the project folder is created, and the images are in place
    // before the texts and the upload start.
    const std::vector<int> expected = {
            FileSystemController::PathToMessage,
            ProjectController::GetProjectDataMessage,
            ProjectController::GetProjectNameMessage,
            FileSystemController::RemoveDirMessage,
            FileSystemController::CreateDirectoryMessage,
            ResourcesController::ExportResourcesMessage,
            CommMessagesController::StartCommunicationMessage,
            NetworkController::UploadToCloudberthMessage,
    };
    EXPECT_EQ(expected, typesSeen());
    const std::string root = work + "/upload/emails";
    // The folder removed is the root, the parent of the project's folder, so folders left under
    // other project names go as well.
    EXPECT_EQ(root, JsonHelper::pathOf(files.requests(FileSystemController::RemoveDirMessage)[0]));
    EXPECT_EQ(root + "/" + kName,
              JsonHelper::pathOf(files.requests(FileSystemController::CreateDirectoryMessage)[0]));
    const Json::Value images =
            json(resources.requests(ResourcesController::ExportResourcesMessage)[0]);
    EXPECT_EQ(root + "/" + kName, JsonHelper::getString(images, "path"));
    EXPECT_TRUE(JsonHelper::getBool(images, "need_fixes"));
    EXPECT_TRUE(JsonHelper::getBool(
            json(comm.requests(CommMessagesController::StartCommunicationMessage)[0]),
            "need_success"));
    // The account data comes from the project's answer. The path is the root and not the project
    // folder in which the images were placed.
    const Json::Value upload =
            json(network.requests(NetworkController::UploadToCloudberthMessage)[0]);
    EXPECT_EQ("ann@example.com", JsonHelper::getString(upload, "userEmail"));
    EXPECT_EQ("s1", JsonHelper::getString(upload, "slug_id"));
    EXPECT_EQ(root, JsonHelper::getString(upload, "path"));
    // The number 11109 from the request is kept as the pending action, which Retry later sends to
    // the app controller.
    EXPECT_EQ(AppController::SendEmailActionMessage, publish.pendingAction());
}

// Same course as a campaign send, but action 11108 ends by showing the success dialog, and the
// account type is asked for exactly once on the way.
TEST_F(PublishControllerTest, ExportRoadEndsWithTheSuccessDialog)
{
    whenModalIs(&transfer, [&]() {
        ask(PublishController::FinishedProgressUIMessage, R"({"success":true})");
    });
    ask(PublishController::StartUploadMessage, R"({"action":11108})");
    EXPECT_FALSE(transfer.isVisible());
    EXPECT_TRUE(success.isVisible());
    EXPECT_EQ(1, login.count(CloudberthLoginController::GetCloudberthTypeAccountMessage));
}

TEST_F(PublishControllerTest, MissingActionIsLoggedAndNothingStarts)
{
    // Three ways to have no usable action: the key is absent, it holds a string instead of a
    // number, or the request is not JSON at all. Each gives the same log line.
    for (const char *request : {"{}", R"({"action":"11108"})", "not json"}) {
        EXPECT_EQ("", ask(PublishController::StartUploadMessage, request));
        // Fatal check, because back() on an empty vector is undefined.
        ASSERT_FALSE(errors.lines.empty());
        EXPECT_EQ("Missing \"action\" param on StartUpload", errors.lines.back());
    }
    // Not even the work folder has been asked for, so the action is checked before the first
    // message to another controller.
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(transfer.isVisible());
}

// The folder removed recursively is only ever the upload root inside the work folder, and the
// project's image folder is always a single folder name.
TEST_F(PublishControllerTest, FoldersBuiltFromOutsideTextStayInsideTheWorkFolder)
{
    // "WORK" stands for the temporary folder, whose path is known only at run time. An empty work
    // folder must be refused. Each project name listed would leave the upload root or name the
    // root itself: "a/../../b" below /upload/emails resolves to /upload/b, and "." to
    // /upload/emails. All of them are replaced by the folder name "email".
    struct
    {
        std::string work, name;
        bool runs;
        std::string imageFolder;
    } cases[] = {
            {"", "p", false, ""},
            {"WORK", "..", true, "/upload/emails/email"},
            {"WORK", "a/../../b", true, "/upload/emails/email"},
            {"WORK", "", true, "/upload/emails/email"},
            {"WORK", ".", true, "/upload/emails/email"},
    };
    for (const auto &c : cases) {
        // The recorders and the error lines outlive a pass of the loop, so they are emptied to let
        // each case see its own messages only.
        log.clear();
        errors.lines.clear();
        const std::string folder = c.work == "WORK" ? work : c.work;
        files.replies[FileSystemController::PathToMessage] = [folder](const std::string &) {
            return JsonHelper::pathText(folder);
        };
        Json::Value name(Json::objectValue);
        name["projectName"] = c.name;
        project.answer(ProjectController::GetProjectNameMessage,
                       JsonHelper::WriteJsonToString(name));
        resources.clear();
        // Only a road that runs reaches the modal loop, and there this callback is what lets the
        // ask below return. The refused case has to return by itself.
        if (c.runs) {
            whenModalIs(&transfer, [&]() {
                ask(PublishController::FinishedProgressUIMessage, R"({"success":true})");
            });
        }
        ask(PublishController::StartUploadMessage, R"({"action":11109})");
        const auto removed = files.requests(FileSystemController::RemoveDirMessage);
        // A refusal has to come before anything is deleted: no remove request, no progress texts,
        // and a log line containing "refused".
        if (!c.runs) {
            EXPECT_TRUE(removed.empty()) << c.work;
            EXPECT_EQ(0, comm.count(CommMessagesController::StartCommunicationMessage));
            ASSERT_FALSE(errors.lines.empty());
            EXPECT_NE(std::string::npos, errors.lines.back().find("refused")) << c.work;
            continue;
        }
        ASSERT_EQ(1u, removed.size()) << c.work << " " << c.name;
        // Both sides are normalised, so only the folder meant is compared and not the way its path
        // is spelled.
        EXPECT_EQ(PathUtils::cleanPath(folder + "/upload/emails"),
                  PathUtils::cleanPath(JsonHelper::pathOf(removed[0])));
        const Json::Value images =
                json(resources.requests(ResourcesController::ExportResourcesMessage).at(0));
        EXPECT_EQ(PathUtils::cleanPath(folder + c.imageFolder),
                  PathUtils::cleanPath(JsonHelper::getString(images, "path")))
                << c.name;
        // Drops this case's remove request, otherwise the next case would count two instead of
        // one.
        files.clear();
    }
}

TEST_F(PublishControllerTest, ImagesThatFailedToCopyStopTheRoadBeforeAnyUpload)
{
    // Replaces the fixture's successful answer. No modal callback is set up, because the road has
    // to stop before the dialog opens and the ask has to return without help.
    resources.answer(ResourcesController::ExportResourcesMessage, R"({"success":false})");
    EXPECT_EQ("", ask(PublishController::StartUploadMessage, R"({"action":11109})"));
    ASSERT_EQ(1, alerts.count(AlertsController::DisplayEditorAlertDialogMessage));
    const Json::Value alert =
            json(alerts.requests(AlertsController::DisplayEditorAlertDialogMessage)[0]);
    EXPECT_EQ("Some images of the email could not be prepared. Nothing was uploaded or sent.",
              JsonHelper::getString(alert, "message"));
    EXPECT_EQ("OK", JsonHelper::getString(alert, "okButton"));
    // The user is told by an alert alone: the texts were never started, so there is nothing to
    // stop, and no upload was requested.
    EXPECT_EQ(0, comm.count(CommMessagesController::StartCommunicationMessage));
    EXPECT_EQ(0, network.count(NetworkController::UploadToCloudberthMessage));
    EXPECT_FALSE(transfer.isVisible());
}

// A failure found while the upload starts (no stored password, say) arrives before the modal
// loop: the dialog keeps it and offers Retry instead of spinning for ever.
TEST_F(PublishControllerTest, AFailureReportedWhileStartingStaysInTheDialog)
{
    // Runs inside the StartUpload request, before its dialog enters the modal loop. The reason is
    // written first and the failure reported second, both through nested asks to the same
    // controller.
    network.replies[NetworkController::UploadToCloudberthMessage] = [this](const std::string &) {
        ask(PublishController::RefreshUploadUIMessage,
            R"({"notification":"Unable to connect","progress":"Error while connecting to your Brightfen account."})");
        ask(PublishController::ErrorUploadUIMessage);
        return std::string();
    };
    bool checked = false;
    whenModalIs(&transfer, [&]() {
        checked = true;
        EXPECT_TRUE(retryOffered());
        EXPECT_EQ("Error while connecting to your Brightfen account.", headline());
        ASSERT_EQ(1, rows());
        EXPECT_EQ("Unable to connect", row(0));
        // After a failure Cancel closes the dialog directly. No confirmation is expected here, so
        // none is set up, and the click lets the outer ask return.
        QTest::mouseClick(transfer.form().pushButtonCancel, Qt::LeftButton);
    });
    ask(PublishController::StartUploadMessage, R"({"action":11109})");
    EXPECT_TRUE(checked);
    EXPECT_FALSE(transfer.isVisible());
}

TEST_F(PublishControllerTest, ProgressMessagesWriteIntoTheDialog)
{
    // The steps build on each other, and headline and rows carry over. An empty notification adds
    // no row, a progress value that is not a string leaves the headline alone, unknown keys are
    // ignored, and leading spaces and markup are kept as written.
    struct
    {
        const char *request;
        const char *headline;
        std::vector<std::string> rows;
    } steps[] = {
            {R"({"progress":"Connecting"})", "Connecting", {}},
            {R"({"notification":"first"})", "Connecting", {"first"}},
            {R"({"notification":""})", "Connecting", {"first"}},
            {R"({"notification":"    Validating scripts","other":1})",
             "Connecting",
             {"first", "    Validating scripts"}},
            {R"({"progress":"<b>not bold</b>","notification":"<i>x</i>"})",
             "<b>not bold</b>",
             {"first", "    Validating scripts", "<i>x</i>"}},
            {R"({"progress":5})",
             "<b>not bold</b>",
             {"first", "    Validating scripts", "<i>x</i>"}},
    };
    for (const auto &step : steps) {
        EXPECT_EQ("{}", ask(PublishController::RefreshUploadUIMessage, step.request));
        EXPECT_EQ(step.headline, headline()) << step.request;
        std::vector<std::string> seen;
        for (int n = 0; n < rows(); ++n)
            seen.push_back(row(n));
        EXPECT_EQ(step.rows, seen) << step.request;
    }
    // Shown (window-modal) without a loop of its own, started with the pending action (none
    // before any road).
    EXPECT_TRUE(transfer.isVisible());
    EXPECT_EQ(0, transfer.action());
    // text() returns the same string whether or not the label renders it as markup, so the format
    // needs its own check.
    EXPECT_EQ(Qt::PlainText, transfer.form().labelMessage->textFormat());
}

TEST_F(PublishControllerTest, EachNewRowScrollsTheTableToItsEnd)
{
    for (int n = 0; n < 60; ++n) {
        Json::Value message(Json::objectValue);
        message["notification"] = "row " + std::to_string(n);
        ask(PublishController::RefreshUploadUIMessage, JsonHelper::WriteJsonToString(message));
    }
    settle(50); // the table lays its rows out
    QScrollBar *bar = transfer.form().tableMessages->verticalScrollBar();
    // Makes the next check meaningful: with nothing to scroll, value and maximum would both be 0
    // and equal anyway.
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->maximum(), bar->value());
}

// The address is the uploaded base followed by "emails/" and the encoded project name, so an empty
// base gives a relative address. Action 11109 builds into the send_email folder of the work
// folder, while 11108 passes an empty path.
TEST_F(PublishControllerTest, SuccessBuildsTheEmailBelowTheUploadedAddress)
{
    struct
    {
        const char *request;
        std::string url;
        int action;
        bool sendFolder;
        // The order of the cases counts: the third has no action and expects 11109, which the
        // second one left pending.
        bool force;
    } cases[] = {
            {R"({"url":"https://st.example/s1/","action":11108,"message":"m"})",
             std::string("https://st.example/s1/emails/") + kEncodedName, 11108, false, false},
            {R"({"url":"","action":11109,"force":true})", std::string("emails/") + kEncodedName,
             11109, true, true},
            // Without "action" the pending one stays; without "force" it is false.
            {R"({"url":"https://st.example/s1/"})",
             std::string("https://st.example/s1/emails/") + kEncodedName, 11109, true, false},
    };
    for (const auto &c : cases) {
        // Emptied so that at(0) below finds this case's request and not the first one ever sent.
        exporter.clear();
        comm.clear();
        EXPECT_EQ("{}", ask(PublishController::SuccessUploadUIMessage, c.request));
        const Json::Value build =
                json(exporter.requests(ExportController::ExportAsEmailUploadSuccessMessage).at(0));
        EXPECT_EQ(c.url, JsonHelper::getString(build, "url")) << c.request;
        EXPECT_EQ(c.action, JsonHelper::getInt(build, "action")) << c.request;
        EXPECT_EQ(c.sendFolder ? work + "/send_email" : "", JsonHelper::getString(build, "path"))
                << c.request;
        const Json::Value result =
                json(comm.requests(CommMessagesController::SuccessCommunicationMessage).at(0));
        EXPECT_EQ("/out/folder", JsonHelper::getString(result, "path"));
        EXPECT_EQ("<p>caf\xC3\xA9</p>", JsonHelper::getString(result, "html"));
        // The default is the opposite of the expected value, so a missing "force" fails instead of
        // passing by chance.
        EXPECT_EQ(c.force, JsonHelper::getBool(result, "force", !c.force)) << c.request;
        EXPECT_EQ(c.action, JsonHelper::getInt(result, "sequence")) << c.request;
    }
    // The success dialog keeps the result for its buttons.
    success.copyHtml();
    EXPECT_EQ(QString::fromUtf8("<p>caf\xC3\xA9</p>"), QApplication::clipboard()->text());
}

TEST_F(PublishControllerTest, EmptyEmailHtmlFailsTheRoadInsteadOfEndingIt)
{
    // Empty html, no html key and an empty reply all count as a failed export, even when the path
    // is present.
    for (const char *answer : {R"({"path":"/out","html":""})", R"({"path":"/out"})", ""}) {
        comm.clear();
        exporter.answer(ExportController::ExportAsEmailUploadSuccessMessage, answer);
        ask(PublishController::SuccessUploadUIMessage, R"({"url":"","action":11109,"force":true})");
        // The upload itself succeeded, yet the texts are stopped instead of completed, so a send
        // cannot go on with an empty email.
        EXPECT_EQ(0, comm.count(CommMessagesController::SuccessCommunicationMessage)) << answer;
        EXPECT_EQ(1, comm.count(CommMessagesController::StopCommunicationMessage)) << answer;
        EXPECT_TRUE(transfer.isVisible());
        EXPECT_TRUE(retryOffered());
        EXPECT_EQ("Error while exporting the email.", headline());
        EXPECT_EQ("The email HTML could not be written.", row(rows() - 1));
        // Closes without a question because the road has failed. The next pass then has to show
        // the dialog again for its visibility check to hold.
        transfer.close();
    }
}

TEST_F(PublishControllerTest, FailureOffersRetryAndStopsTheTexts)
{
    // This message alone shows the dialog, without a modal loop, so the ask returns at once and
    // the states before and after the failure can be compared.
    ask(PublishController::RefreshUploadUIMessage, R"({"notification":"reason"})");
    EXPECT_FALSE(retryOffered());
    EXPECT_EQ("{}", ask(PublishController::ErrorUploadUIMessage, "ignored"));
    EXPECT_TRUE(retryOffered());
    EXPECT_TRUE(transfer.isVisible());
    const auto stops = comm.requests(CommMessagesController::StopCommunicationMessage);
    ASSERT_EQ(1u, stops.size());
    // The default is true, so the stop message must really carry "success" as false.
    EXPECT_FALSE(JsonHelper::getBool(json(stops[0]), "success", true));
    EXPECT_EQ(-1, transfer.form().progressBar->minimum()); // the busy bar stopped

    // "success" false or absent ends nothing either.
    EXPECT_EQ("{}", ask(PublishController::FinishedProgressUIMessage, "{}"));
    EXPECT_TRUE(transfer.isVisible());
}

// The rows of pixels of a cell in which text is drawn (the text's dark colour on the table's
// light rows): from the first to the last, empty when there is none.
struct Ink
{
    // -1 means that no dark pixel was found. Both ends are inclusive: top 10 and bottom 14 give a
    // height of 5.
    int top = -1;
    int bottom = -1;
    int height() const { return top < 0 ? 0 : bottom - top + 1; }
};

// Scans the cell row by row and leaves a row at its first dark pixel, so top is set once and
// bottom moves down with each row that has ink. Blank rows between lines of text count towards the
// height. The cell must lie inside the shot and use the same pixel coordinates.
Ink inkIn(const QImage &shot, const QRect &cell)
{
    Ink ink;
    for (int y = cell.top(); y <= cell.bottom(); ++y) {
        for (int x = cell.left(); x <= cell.right(); ++x) {
            // qGray gives 0 for black up to 255 for white, so 150 separates the dark text from the
            // light background.
            if (qGray(shot.pixel(x, y)) < 150) {
                if (ink.top < 0)
                    ink.top = y;
                ink.bottom = y;
                break;
            }
        }
    }
    return ink;
}

TEST_F(PublishControllerTest, ALongFailureTextIsShownWholeInItsRow)
{
    const std::string failure =
            "There was a problem connecting to your host or proxy. Please check your server "
            "settings and try again. If you are sure you have entered the correct information, "
            "please contact your network administrator or the server administrator.";
    // A short text in row 0 serves as the measure of a one-line row for the long text in row 1.
    ask(PublishController::RefreshUploadUIMessage, R"({"notification":"Connecting"})");
    Json::Value message(Json::objectValue);
    message["notification"] = failure;
    ask(PublishController::RefreshUploadUIMessage, JsonHelper::WriteJsonToString(message));
    ask(PublishController::ErrorUploadUIMessage);
    settle(50);

    QTableWidget *table = transfer.form().tableMessages;
    const QRect oneLine = table->visualRect(table->model()->index(0, 0));
    const QRect cell = table->visualRect(table->model()->index(1, 0));
    // The viewport is grabbed, not the whole table, because visualRect gives its rectangles in
    // viewport coordinates.
    const QImage shot = table->viewport()->grab().toImage();
    ASSERT_TRUE(shot.rect().contains(cell));
    const int lineHeight = QFontMetrics(table->font()).lineSpacing();
    EXPECT_LE(inkIn(shot, oneLine).height(), lineHeight);
    // Drawn over several lines, all inside the row (a row too short would cut its last line at
    // the row's edge); the row is taller than a row of one line.
    const Ink ink = inkIn(shot, cell);
    // More than two line heights of ink can only come from a text wrapped over at least three
    // lines.
    EXPECT_GT(ink.height(), 2 * lineHeight);
    EXPECT_GT(ink.top, cell.top() + 1);
    EXPECT_LT(ink.bottom, cell.bottom() - 1);
    EXPECT_GT(cell.height(), oneLine.height());
    // The tool tip carries the full text as well.
    EXPECT_EQ(failure, table->item(1, 0)->toolTip().toStdString());
}

// Long enough to wrap in the dialog's table. The row tests below use it wherever they need a row
// taller than one line.
const char kLongFailure[] =
        "There was a problem connecting to your host or proxy. Please check your server "
        "settings and try again. If you are sure you have entered the correct information, "
        "please contact your network administrator or the server administrator.";

// The rows' heights as the table shows them.
std::vector<int> rowHeights(QTableWidget *table)
{
    std::vector<int> heights;
    for (int row = 0; row < table->rowCount(); ++row)
        heights.push_back(table->rowHeight(row));
    return heights;
}

// The rows' heights when every row is fitted to its text at the column's present width.
std::vector<int> fittedHeights(QTableWidget *table)
{
    const std::vector<int> shown = rowHeights(table);
    table->resizeRowsToContents();
    const std::vector<int> fitted = rowHeights(table);
    for (int row = 0; row < table->rowCount(); ++row)
        table->setRowHeight(row, shown[static_cast<size_t>(row)]);
    return fitted;
}

// Counts the size hints the table asks of its cells: a hint is how a row is fitted.
class CountingDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        ++hints;
        return QStyledItemDelegate::sizeHint(option, index);
    }
    // Mutable because sizeHint is const in the base class and still has to count.
    mutable int hints = 0;
};

// Wrapped rows fit their texts when added and again when the column's width changes: a long
// text's row is taller than a one-line row, and taller in a narrower column; every row is as
// tall as fitting all rows at that width makes it.
TEST_F(PublishControllerTest, RowsFitTheirTextsWhenAddedAndWhenTheColumnWidthChanges)
{
    // Shown and laid out first, so that the column has its real width when the rows are added.
    transfer.show();
    settle(50);
    QTableWidget *table = transfer.form().tableMessages;
    ask(PublishController::RefreshUploadUIMessage, R"({"notification":"Connecting"})");
    Json::Value message(Json::objectValue);
    message["notification"] = kLongFailure;
    ask(PublishController::RefreshUploadUIMessage, JsonHelper::WriteJsonToString(message));
    // Calls the dialog directly, without the controller. These short rows after the long one show
    // that its height is not carried over to them.
    for (int i = 0; i < 3; ++i)
        transfer.setNotification("Uploading image-" + std::to_string(i) + ".png");
    settle(50);
    const int oneLine = table->rowHeight(0);
    const int wide = table->rowHeight(1);
    EXPECT_GT(wide, oneLine);
    // Compares every row with a full refit at the same width, so a height that is too large fails
    // as well as one that is too small.
    EXPECT_EQ(rowHeights(table), fittedHeights(table));
    EXPECT_EQ(table->rowHeight(2), oneLine);

    // A narrower column: the long text takes more lines.
    const int width = table->columnWidth(0);
    // Takes half the column's width off the table. With a table of 500 and a column of 480, the
    // table becomes 260 wide.
    table->setFixedWidth(table->width() - width / 2);
    settle(50);
    // Stops here if the column did not follow the table, as the height checks below would then
    // prove nothing.
    ASSERT_LT(table->columnWidth(0), width);
    EXPECT_GT(table->rowHeight(1), wide);
    EXPECT_EQ(table->rowHeight(0), oneLine);
    EXPECT_EQ(rowHeights(table), fittedHeights(table));

    // As wide as before: as tall as before.
    table->setMinimumWidth(0);
    // setFixedWidth set both the minimum and the maximum, so both have to be released before the
    // layout can widen the table again.
    table->setMaximumWidth(QWIDGETSIZE_MAX);
    settle(50);
    EXPECT_EQ(table->columnWidth(0), width);
    EXPECT_EQ(table->rowHeight(1), wide);
    EXPECT_EQ(rowHeights(table), fittedHeights(table));
}

// Adding a row fits that row alone: the work of an addition does not grow with the rows
// already shown (a publish adds one row per file).
TEST_F(PublishControllerTest, AddingARowFitsThatRowAlone)
{
    transfer.show();
    settle(50);
    QTableWidget *table = transfer.form().tableMessages;
    // Kept so that it can be put back at the end: the table does not own its delegate, and the
    // counting one is a local object.
    QAbstractItemDelegate *usual = table->itemDelegate();
    CountingDelegate counting;
    table->setItemDelegate(&counting);
    for (int i = 0; i < 300; ++i) {
        transfer.setNotification(i % 50 == 49 ? std::string(kLongFailure)
                                              : "Uploading image-" + std::to_string(i) + ".png");
        // Runs the layout work that each addition has posted. Otherwise many additions could share
        // one pass and the count would look too small.
        QApplication::processEvents();
    }
    // The scroll bar takes width from the column, and a width change refits every row. It must
    // therefore be there before counting starts.
    ASSERT_TRUE(table->verticalScrollBar()->isVisible());
    counting.hints = 0;
    for (int i = 0; i < 50; ++i) {
        transfer.setNotification(i % 10 == 9 ? std::string(kLongFailure)
                                             : "Uploaded image-" + std::to_string(i) + ".png");
        QApplication::processEvents();
    }
    // One or a few hints per new row; fitting every row would ask 300 and more per row.
    EXPECT_LE(counting.hints, 50 * 4);
    // The table holds 300 + 50 = 350 rows. Row 349 is the last (i = 49, and 49 % 10 is 9) and has
    // the long text, while row 348 has a short one.
    EXPECT_GT(table->rowHeight(349), table->rowHeight(348));
    EXPECT_EQ(rowHeights(table), fittedHeights(table));
    // Put back before counting goes out of scope, since the table lives on until the fixture is
    // destroyed.
    table->setItemDelegate(usual);
}

// Sent as a message, the cancel asks for no confirmation; the question belongs to the dialog's own
// button. The transfer is cancelled first and the texts are stopped afterwards.
TEST_F(PublishControllerTest, CancelMessageCancelsTheTransferThenStopsTheTexts)
{
    network.answer(NetworkController::CancelTransferMessage, "");
    EXPECT_EQ("", ask(PublishController::CancelUploadMessage, "{}"));
    const std::vector<int> expected = {NetworkController::CancelTransferMessage,
                                       CommMessagesController::StopCommunicationMessage};
    EXPECT_EQ(expected, typesSeen());
    // The stop after a cancel has an empty request, while the stop after a failure carries
    // "success" as false.
    EXPECT_EQ("", comm.requests(CommMessagesController::StopCommunicationMessage)[0]);
    // The editor page may route it; it may not start a road.
    EXPECT_TRUE(WebBrowserController::IsPageMessageAllowed(MessageCodes::PublishController,
                                                           PublishController::CancelUploadMessage));
    EXPECT_FALSE(WebBrowserController::IsPageMessageAllowed(MessageCodes::PublishController,
                                                            PublishController::StartUploadMessage));
}

// Cancel while the road runs asks first: No changes nothing; Yes ends the road, cancels the
// upload task and stops the texts, and nothing of the road goes on.
TEST_F(PublishControllerTest, CancelAsksAndYesEndsTheRoad)
{
    // Records how far the nested callbacks got: 1 in the transfer dialog, 2 at the No answer, 3 at
    // the Yes answer. The final check for 3 proves that both confirmations appeared.
    int step = 0;
    whenModalIs(&transfer, [&]() {
        step = 1;
        // Set up before the click, because the click returns only once the confirmation has been
        // answered.
        whenModalIs(&cancel, [&]() {
            step = 2;
            // With No as the default button, pressing Enter without thinking keeps the road
            // running.
            EXPECT_TRUE(cancel.form().pushButtonNo->isDefault());
            QTest::mouseClick(cancel.form().pushButtonNo, Qt::LeftButton);
        });
        QTest::mouseClick(transfer.form().pushButtonCancel, Qt::LeftButton);
        // Back from the confirmation: the road goes on untouched.
        EXPECT_EQ(2, step);
        EXPECT_TRUE(transfer.isVisible());
        EXPECT_FALSE(retryOffered());
        EXPECT_EQ(0, network.count(NetworkController::CancelTransferMessage));
        EXPECT_EQ(0, comm.count(CommMessagesController::StopCommunicationMessage));
        // Forgets the messages from the start of the road, so the sequence compared at the end
        // holds only what Yes caused.
        log.clear();
        whenModalIs(&cancel, [&]() {
            step = 3;
            QTest::mouseClick(cancel.form().pushButtonYes, Qt::LeftButton);
        });
        QTest::mouseClick(transfer.form().pushButtonCancel, Qt::LeftButton);
    });
    ask(PublishController::StartUploadMessage, R"({"action":11109})");
    EXPECT_EQ(3, step);
    EXPECT_FALSE(transfer.isVisible());
    EXPECT_FALSE(cancel.isVisible());
    const std::vector<int> expected = {NetworkController::CancelTransferMessage,
                                       CommMessagesController::StopCommunicationMessage};
    EXPECT_EQ(expected, typesSeen());
    // Retry starts its action with a delay, after the loop has ended. Waiting here would reveal a
    // send that arrives late after a cancel.
    settle(100);
    EXPECT_EQ(0, app.count(AppController::SendEmailActionMessage));
}

// Escape and the title bar's close ask to cancel while the road runs; after a failure they
// close the dialog.
TEST_F(PublishControllerTest, UserClosesAskToCancelWhileTheRoadRuns)
{
    int asked = 0;
    whenModalIs(&transfer, [&]() {
        // Attempt 0 presses Escape and attempt 1 closes the window. Each must bring up the
        // confirmation once, and No must leave the dialog open.
        for (int attempt = 0; attempt < 2; ++attempt) {
            whenModalIs(&cancel, [&]() {
                ++asked;
                QTest::mouseClick(cancel.form().pushButtonNo, Qt::LeftButton);
            });
            if (attempt == 0)
                QTest::keyClick(&transfer, Qt::Key_Escape);
            else
                transfer.windowHandle()->close(); // as the window manager's close button
            EXPECT_TRUE(transfer.isVisible());
        }
        // From here on the road has failed, so the same Escape key closes the dialog without
        // asking and the count stays at 2.
        ask(PublishController::ErrorUploadUIMessage);
        QTest::keyClick(&transfer, Qt::Key_Escape);
    });
    ask(PublishController::StartUploadMessage, R"({"action":11109})");
    EXPECT_EQ(2, asked);
    EXPECT_FALSE(transfer.isVisible());
    EXPECT_EQ(0, network.count(NetworkController::CancelTransferMessage));
}

TEST_F(PublishControllerTest, RetryRepeatsThePendingAction)
{
    whenModalIs(&transfer, [&]() {
        ask(PublishController::ErrorUploadUIMessage);
        // Drops the stop message caused by the failure, so the single one counted below belongs to
        // Retry.
        comm.clear();
        QTest::mouseClick(transfer.form().pushButtonRetry, Qt::LeftButton);
    });
    ask(PublishController::StartUploadMessage, R"({"action":11109})");
    EXPECT_FALSE(transfer.isVisible());
    EXPECT_EQ(1, comm.count(CommMessagesController::StopCommunicationMessage));
    // The action starts again once the old modal loop has ended.
    EXPECT_TRUE(
            waitFor([&]() { return app.count(AppController::SendEmailActionMessage) == 1; }, 5000));
    // The action is repeated with an empty request.
    EXPECT_EQ("", app.requests(AppController::SendEmailActionMessage)[0]);
}

TEST_F(PublishControllerTest, RetryBeforeAnyRoadOnlyStopsTheTexts)
{
    ask(PublishController::RefreshUploadUIMessage, R"({"notification":"SMTP trouble"})");
    ask(PublishController::ErrorUploadUIMessage);
    comm.clear();
    // No upload was started, so there is no pending action to repeat. The click closes the dialog
    // and stops the texts, and nothing else follows.
    QTest::mouseClick(transfer.form().pushButtonRetry, Qt::LeftButton);
    EXPECT_FALSE(transfer.isVisible());
    EXPECT_EQ(1, comm.count(CommMessagesController::StopCommunicationMessage));
    // Leaves time for a delayed start to arrive before checking that the app controller received
    // no message at all.
    settle(100);
    EXPECT_TRUE(app.calls().empty());
}

TEST_F(PublishControllerTest, DialogsKeepTheirSizeFixed)
{
    ask(PublishController::RefreshUploadUIMessage, R"({"notification":"x"})");
    EXPECT_EQ(QSize(585, 344), transfer.size());
    // Equal minimum and maximum sizes are what keeps the user from resizing the dialog.
    EXPECT_EQ(transfer.minimumSize(), transfer.maximumSize());
    EXPECT_EQ("Communicating Dialog", transfer.windowTitle().toStdString());
    EXPECT_FALSE(transfer.windowFlags() & Qt::WindowContextHelpButtonHint);
    cancel.show();
    EXPECT_EQ(415, cancel.width()); // as tall as its content needs, 115 at least
    EXPECT_GE(cancel.height(), 115);
    EXPECT_EQ(cancel.minimumSize(), cancel.maximumSize());
    EXPECT_FALSE(cancel.form().label_2->pixmap()->isNull());
    cancel.hide();
}

} // namespace
