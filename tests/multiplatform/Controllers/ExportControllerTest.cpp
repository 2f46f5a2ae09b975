// The export controller with the real file-system and project controllers writing into a
// temporary folder, the real progress texts, and recording stand-ins for the editor page, the
// log-in state and the publish controller (which answers 23103 as the real one does).
#include "ExportController.h"
#include "AlertsController.h"
#include "AppController.h"
#include "BrightfenResourcesController.h"
#include "CloudberthLoginController.h"
#include "CommMessagesController.h"
#include "CommMessagesDelegate.h"
#include "DialogTestSupport.h"
#include "EmailPagesSupport.h"
#include "EncodeHelper.h"
#include "ExportDelegate.h"
#include "HelpController.h"
#include "PreferencesController.h"
#include "ProjectControllerTestPeers.h"
#include "PublishCancelTransferDelegate.h"
#include "PublishController.h"
#include "PublishSuccessDelegate.h"
#include "PublishTransferDelegate.h"
#include "S3UrlReplacerController.h"
#include "SaveActionsController.h"
#include "SmtpController.h"

#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <gtest/gtest.h>

#include <memory>

using namespace ProjectTestPeers;
using TestEnvironment::readFile;
using TestEnvironment::writeFile;

namespace {

using EmailPagesSupport::pageEntry;

struct ExportWorld : ProjectWorld
{
    // Takes a dialog the test already owns, or null for a world without one, and hands it on
    // through a factory that ignores the dispatcher. Use the other constructor when the dialog
    // itself needs this world's dispatcher, which does not exist until the base class is built.
    explicit ExportWorld(ExportDelegate *dialog = nullptr)
        : ExportWorld([dialog](DispatcherManager *) { return dialog; })
    { }

    // The dialog made by make with this world's dispatcher.
    explicit ExportWorld(const std::function<ExportDelegate *(DispatcherManager *)> &make)
        : exporter(make(&dispatcher), &dispatcher)
    {
        chosen = TestEnvironment::makeTempDir("chosen");
        Json::Value named(Json::objectValue);
        named["layout_name"] = "Spring Sale";
        named["position"].append(0); // the e-mail export answers this page's HTML
        // Later tests send further partial data such as a slug or mail settings the same way, and
        // still expect the folder name made from this layout name.
        routeProject(ProjectController::SetProjectDataMessage, text(named));

        rendered["pages"].append(pageEntry(
                "Welcome", "<html><head></head><body><img src=\"./images/a.png\"></body></html>"));
        rendered["pages"].append(pageEntry("Offer", "<html><body>Offer</body></html>"));
        rendered["elementsCss"] = "p{color:red}\n";
        rendered["gridCss"] = ".grid{width:600px}\n";
        // Both export methods get the same two pages and style sheets, read from rendered at the
        // time of the call. Any other method gets an empty object.
        page.replies[WebBrowserController::SendMessageMessage] = [this](const std::string &r) {
            const int method = JsonHelper::getInt(json(r), "method");
            return method == WebBrowserController::GetWebExportPages
                            || method == WebBrowserController::GetEmailExportPages
                    ? text(rendered)
                    : std::string("{}");
        };
        writeFile(path(FileSystemController::WorkResourcesPath) + "/images/a.png", "PNG-a\n");
        // The editor's canvas style sheets, which a web export copies beside the pages.
        writeFile(path(FileSystemController::WorkFolderPath) + "/editor/email/canvas/css/main.css",
                  "body{}\n");
        // Does a real copy so that tests can look for the image on disk. The overwrite option
        // matters when a folder is exported into twice, because copy_file otherwise fails on an
        // existing target.
        resources.replies[ResourcesController::ExportResourcesMessage] =
                [this](const std::string &request) {
                    const std::string folder = JsonHelper::pathOf(request);
                    fs::create_directories(folder + "/images");
                    fs::copy_file(path(FileSystemController::WorkResourcesPath) + "/images/a.png",
                                  folder + "/images/a.png", fs::copy_options::overwrite_existing);
                    return std::string("{\"success\":true}");
                };
        resources.answer(ResourcesController::GetResourcesInUseMessage,
                         "{\"numberOfResourcesInUse\":1,\"resourceSelector\":\"\","
                         "\"resourcesInUse\":[\"./images/a.png\"]}\n");
        hosted.answer(BrightfenResourcesController::GetBrightfenResourcesInUseMessage,
                      "{\"resourcesInUse\":[]}\n");
        // Gives the content back unchanged, so any address a test finds in a written page was put
        // there by the export and not by this step.
        rewriter.replies[S3UrlReplacerController::ReplaceS3UrlsMessage] =
                [](const std::string &request) {
                    Json::Value answer(Json::objectValue);
                    answer["content"] = JsonHelper::getString(json(request), "content");
                    return text(answer);
                };
        // Reads accountType at each call. With the default "none" the export takes the road
        // without an upload.
        login.replies[CloudberthLoginController::GetCloudberthTypeAccountMessage] =
                [this](const std::string &) { return "{\"type\":\"" + accountType + "\"}\n"; };
        // What the publish controller does with an upload's (or a skipped upload's) result.
        publish.replies[PublishController::SuccessUploadUIMessage] =
                [this](const std::string &request) {
                    const Json::Value req = json(request);
                    // The name comes from the real project controller, so the address follows the
                    // same layout name as the export folder.
                    const std::string name = JsonHelper::getString(
                            json(routeProject(ProjectController::GetProjectNameMessage)),
                            "projectName");
                    Json::Value write(Json::objectValue);
                    write["url"] = JsonHelper::getString(req, "url") + "emails/"
                            + EncodeHelper::encodeUrlChars(name);
                    write["action"] = JsonHelper::getInt(req, "action");
                    // Goes back into the exporter while the exporter may still be waiting for this
                    // very reply. The request carries no "path", so the pages go to the folder the
                    // exporter remembers from the e-mail export.
                    const Json::Value written = json(dispatcher.Ask(
                            ExportController::ExportAsEmailUploadSuccessMessage, text(write)));
                    Json::Value result(Json::objectValue);
                    result["path"] = JsonHelper::getString(written, "path");
                    result["html"] = JsonHelper::getString(written, "html");
                    result["force"] = false;
                    result["sequence"] = JsonHelper::getInt(req, "action");
                    // Starts the paced texts with the written path and HTML. A test then has to
                    // let the timer run before the export reports its end.
                    dispatcher.Ask(CommMessagesController::SuccessCommunicationMessage,
                                   text(result));
                    return std::string("{}");
                };
        publish.answer(PublishController::RefreshUploadUIMessage, "{}");
        // These two are real controllers and are attached by hand. The Recorders need no such
        // line, as they are given the dispatcher and their code when they are made.
        dispatcher.AttachReceiver(MessageCodes::CommMessagesController, &texts);
        dispatcher.AttachReceiver(MessageCodes::ExportController, &exporter);
    }

    // The body runs before the members are destroyed, so the dispatcher lets go of the exporter
    // and the texts while both still exist. A receiver attached by hand in the constructor needs
    // its line here too.
    ~ExportWorld()
    {
        dispatcher.DeAttachReceiver(MessageCodes::ExportController);
        dispatcher.DeAttachReceiver(MessageCodes::CommMessagesController);
    }

    std::string ask(int type, const Json::Value &request)
    {
        return dispatcher.Ask(type, text(request));
    }

    // The space in the name stays as it is on disk, while the address inside the pages has it as
    // %20.
    std::string exportFolder() const { return chosen + "/Spring Sale_exported"; }

    // Filters the shared log by receiver and message type, so a result of 0 shows that a message
    // was not sent since the log was last cleared.
    int count(int code, int type) const
    {
        int n = 0;
        for (const Call &call : callsTo(code))
            n += call.type == type ? 1 : 0;
        return n;
    }

    Recorder hosted {&dispatcher, MessageCodes::BrightfenResourcesController, &calls};
    Recorder rewriter {&dispatcher, MessageCodes::S3UrlReplacerController, &calls};
    Recorder login {&dispatcher, MessageCodes::CloudberthLoginController, &calls};
    Recorder publish {&dispatcher, MessageCodes::PublishController, &calls};
    Recorder app {&dispatcher, MessageCodes::AppController, &calls};
    Recorder help {&dispatcher, MessageCodes::HelpController, &calls};
    Recorder smtp {&dispatcher, MessageCodes::SmtpController, &calls};
    Recorder network {&dispatcher, MessageCodes::NetworkController, &calls};
    // Declared before texts, which keeps a pointer to it. Members are destroyed in reverse order,
    // so the pointer stays good for as long as texts lives.
    CommMessagesDelegate pacing {&dispatcher};
    CommMessagesController texts {&pacing, &dispatcher};
    // Its initializer calls the dialog factory. The members below it are not yet built at that
    // moment, so a factory must not use them.
    ExportController exporter;
    std::string chosen;
    std::string accountType = "none";
    Json::Value rendered;
};

Json::Value pathRequest(const std::string &folder)
{
    Json::Value request(Json::objectValue);
    request["path"] = folder;
    return request;
}

} // namespace

// Every handler for a modal window is armed before the action is asked, because the call does not
// return until the last window has closed.
TEST(ExportControllerTest, ExportAsWebRunsFromTheActionThroughTheFolderChoiceToTheNotice)
{
    ExportDelegate *dialog = nullptr;
    // The factory also stores the dialog in the local variable, as the world offers no way to get
    // at it later. The owner below is declared after the world, so the dialog goes first, while
    // its dispatcher still exists.
    ExportWorld world([&](DispatcherManager *d) { return dialog = new ExportDelegate(d); });
    std::unique_ptr<ExportDelegate> owned(dialog);
    // The real application flow; the project counts as saved, so its save step continues.
    world.dispatcher.DeAttachReceiver(MessageCodes::AppController);
    // Takes over the code that the app Recorder held, which is why that one is detached first.
    AppController flow(&world.dispatcher);
    world.dispatcher.AttachReceiver(MessageCodes::AppController, &flow);
    Recorder save {&world.dispatcher, MessageCodes::SaveActionsController, &world.calls};
    save.replies[SaveActionsController::PublishExportSaveDialogMessage] = [&](const std::string &) {
        // Continues the action from inside the save question's own reply, so the folder choice
        // opens before that question has returned.
        world.dispatcher.Ask(AppController::DoContinueProjectActionMessage, "");
        return std::string("{}");
    };
    Recorder prefs {&world.dispatcher, MessageCodes::PreferencesController, &world.calls};
    // The remembered folder is the one the file dialog must open in, which the first check inside
    // the dialog handler confirms.
    prefs.answer(PreferencesController::GetLastExportPathMessage,
                 JsonHelper::pathText(world.chosen));
    // An export folder that already exists is what brings up the question box, and its old file
    // shows later whether the folder was replaced.
    writeFile(world.exportFolder() + "/old.html", "earlier\n");

    bool asked = false;
    QString noticeFolder;
    whenModalIs<QFileDialog>([&](QFileDialog *folders) {
        EXPECT_EQ(folders->directory().absolutePath().toStdString(), world.chosen);
        // The two inner handlers are armed while the folder dialog is still open, because their
        // windows appear once it has been accepted and this code no longer has control.
        whenModalIs<QMessageBox>([&](QMessageBox *box) {
            asked = true;
            box->button(QMessageBox::Ok)->click();
        });
        whenModalIs<ExportDelegate>([&](ExportDelegate *notice) {
            noticeFolder = notice->exportFolder();
            notice->form().okButton->click();
        });
        // "fileNameEdit" is the object name of the line edit in Qt's own file dialog. A native
        // dialog has no such child, so the test needs the Qt one.
        folders->findChild<QLineEdit *>("fileNameEdit")
                ->setText(QString::fromStdString(world.chosen));
        // Queued, so that the dialog closes from its own event loop after this handler has
        // returned and not in the middle of it.
        QMetaObject::invokeMethod(folders, "accept", Qt::QueuedConnection);
    });
    world.dispatcher.Ask(AppController::ExportAsWebActionMessage);

    EXPECT_TRUE(asked);
    EXPECT_EQ(noticeFolder.toStdString(), world.exportFolder());
    EXPECT_FALSE(fs::exists(world.exportFolder() + "/old.html"));
    EXPECT_TRUE(fs::exists(world.exportFolder() + "/welcome.html"));
    // What is remembered is the folder the user chose, not the "_exported" folder made inside it.
    // Otherwise the next export would start one level too deep.
    EXPECT_EQ(prefs.requests(PreferencesController::SetLastExportPathMessage),
              std::vector<std::string> {JsonHelper::pathText(world.chosen)});
    // A missing key would read as -1. The action must be back to none once the export is over.
    EXPECT_EQ(JsonHelper::getInt(json(world.dispatcher.Ask(AppController::GetCurrentActionMessage)),
                                 "currentaction", -1),
              AppController::ActionNone);
    // The flow is a local declared after the world and is destroyed before it, so it has to be
    // detached here.
    world.dispatcher.DeAttachReceiver(MessageCodes::AppController);
}

TEST(ExportControllerTest, WebExportReplacesOnlyTheProjectsExportFolderAndShowsTheNotice)
{
    // Declared before the world, so it outlives the exporter that points to it.
    ExportDelegate dialog(nullptr, nullptr);
    ExportWorld world(&dialog);
    // One file lies inside the project's export folder, one beside it and one in another project's
    // export folder. Only the first may disappear.
    writeFile(world.exportFolder() + "/old.html", "from an earlier export\n");
    writeFile(world.chosen + "/keep.txt", "kept\n");
    writeFile(world.chosen + "/Other_exported/x.html", "another project\n");

    QString shown;
    // The label is read while the dialog is open, then the dialog is closed so that the blocked
    // export call can return.
    whenModal([&](QWidget *modal) {
        shown = dialog.form().folderLabel->text();
        modal->close();
    });
    EXPECT_EQ(world.ask(ExportController::ExportAsWebMessage, pathRequest(world.chosen)), "");

    const std::string folder = world.exportFolder();
    EXPECT_FALSE(fs::exists(folder + "/old.html"));
    EXPECT_EQ(readFile(folder + "/images/a.png"), "PNG-a\n");
    // A web export keeps the image reference relative to the page, unlike an e-mail export, which
    // rewrites it.
    EXPECT_NE(readFile(folder + "/welcome.html").find("<img src=\"./images/a.png\">"),
              std::string::npos);
    EXPECT_NE(readFile(folder + "/offer.html").find("Offer"), std::string::npos);
    EXPECT_EQ(readFile(folder + "/css/divirididoviva/divirididoviva.css"), ".grid{width:600px}\n");
    EXPECT_EQ(readFile(world.chosen + "/keep.txt"), "kept\n");
    EXPECT_EQ(readFile(world.chosen + "/Other_exported/x.html"), "another project\n");
    // The whole path, or its start with the whole path as tooltip.
    const QString tip = dialog.form().folderLabel->toolTip();
    EXPECT_EQ((tip.isEmpty() ? shown : tip).toStdString(), folder);
    EXPECT_TRUE(shown.startsWith(QString::fromStdString(world.chosen.substr(0, 8))));
    EXPECT_EQ(dialog.exportFolder().toStdString(), folder);
}

// A web export that could not write everything says so instead of the success notice.
TEST(ExportControllerTest, FailedWebExportShowsTheFailureNotTheNotice)
{
    ExportWorld world;
    // Replaces the copying reply from the constructor, so no image is written and the step reports
    // failure. The world has no dialog, and the alert is the one thing shown.
    world.resources.replies[ResourcesController::ExportResourcesMessage] = [](const std::string &) {
        return std::string("{\"success\":false}");
    };
    EXPECT_EQ(world.ask(ExportController::ExportAsWebMessage, pathRequest(world.chosen)), "");

    const std::vector<std::string> alerts =
            world.alerts.requests(AlertsController::DisplayEditorAlertDialogMessage);
    // Stops the test here when there is no alert, because the lines below read the first entry.
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(JsonHelper::getString(json(alerts[0]), "message"),
              "The project could not be exported as web pages: some files could not be written "
              "into \""
                      + world.exportFolder()
                      + "\". Check that the folder can be written to and has room, then export "
                        "again.");
    EXPECT_EQ(JsonHelper::getString(json(alerts[0]), "okButton"), "OK");
    // The pages that could be written are there.
    EXPECT_TRUE(fs::exists(world.exportFolder() + "/welcome.html"));
}

TEST(ExportControllerTest, EmailExportWithoutUploadWritesRelativeReferencesAndEndsInSuccess)
{
    struct Case
    {
        const char *account;
        const char *slug;
    };
    // Nobody logged in, or logged in without a web address: no upload.
    for (const Case &c : {Case {"none", "abc"}, Case {"cloudberth", ""}}) {
        SCOPED_TRACE(c.account);
        ExportWorld world;
        world.accountType = c.account;
        Json::Value slug(Json::objectValue);
        slug["slug_id"] = c.slug;
        world.routeProject(ProjectController::SetProjectDataMessage, text(slug));
        writeFile(world.exportFolder() + "/stale.html", "old\n");

        // The road without an upload answers "{}", while the one that starts an upload answers an
        // empty text.
        EXPECT_EQ(world.ask(ExportController::ExportAsEmailMessage, pathRequest(world.chosen)),
                  "{}");
        EXPECT_EQ(world.exporter.exportFolder(), world.exportFolder());
        EXPECT_EQ(
                world.count(MessageCodes::PublishController, PublishController::StartUploadMessage),
                0);
        const std::string written = readFile(world.exportFolder() + "/welcome.html");
        // With no storage address the prefix is empty, so "./images/a.png" becomes
        // "emails/Spring%20Sale" followed by "/images/a.png".
        EXPECT_NE(written.find("src=\"emails/Spring%20Sale/images/a.png\""), std::string::npos)
                << written;
        EXPECT_TRUE(fs::exists(world.exportFolder() + "/offer.html"));
        EXPECT_FALSE(fs::exists(world.exportFolder() + "/stale.html"));

        // The paced texts were started without a job; one millisecond per unit of weight
        // here, so the road ends at once in the success of the export.
        EXPECT_TRUE(world.pacing.messageTimer()->isActive());
        // Starts the same run of texts again at the fast pace, so the wait below does not take the
        // normal time.
        world.pacing.startProcess(false, 1.0);
        EXPECT_TRUE(waitFor([&] {
            return world.count(MessageCodes::PublishController,
                               PublishController::FinishedProgressUIMessage);
        }));
        EXPECT_EQ(world.publish.requests(PublishController::FinishedProgressUIMessage).back(),
                  "{\"success\":true}\n");
        EXPECT_EQ(world.count(MessageCodes::SmtpController, SmtpController::DoSendEmailMessage), 0);
        EXPECT_TRUE(world.errors().empty());
    }
}

TEST(ExportControllerTest, EmailExportWithoutUploadEndsInThePublishSuccessDialog)
{
    ExportWorld world;
    // The real publish controller with its dialogs instead of the stand-in.
    world.dispatcher.DeAttachReceiver(MessageCodes::PublishController);
    QWidget window;
    std::unique_ptr<PublishCancelTransferDelegate> cancel(
            new PublishCancelTransferDelegate(&world.dispatcher, nullptr));
    // The transfer and cancel dialogs need each other. Cancel is made first with no partner, and
    // gets it on the next line once transfer exists.
    auto *transfer = new PublishTransferDelegate(&world.dispatcher, cancel.get(), nullptr, &window);
    cancel->setTransferDelegate(transfer);
    auto *success = new PublishSuccessDelegate(&world.dispatcher, &window);
    PublishController publish(&world.dispatcher, transfer, success, cancel.get());
    world.dispatcher.AttachReceiver(MessageCodes::PublishController, &publish);

    EXPECT_EQ(world.ask(ExportController::ExportAsEmailMessage, pathRequest(world.chosen)), "{}");
    const std::string written = readFile(world.exportFolder() + "/welcome.html");
    EXPECT_NE(written.find("src=\"emails/Spring%20Sale/images/a.png\""), std::string::npos);
    // The paced texts, one millisecond per unit of weight, then the end of the road.
    world.pacing.startProcess(false, 1.0);
    EXPECT_TRUE(waitFor([&] { return success->isVisible(); }));
    EXPECT_FALSE(transfer->isVisible());
    EXPECT_EQ(world.count(MessageCodes::SmtpController, SmtpController::DoSendEmailMessage), 0);
    success->close();
    // The controller is a local that is destroyed before the world, so the dispatcher must drop it
    // first.
    world.dispatcher.DeAttachReceiver(MessageCodes::PublishController);
}

// Covers the one road where both conditions hold. The export stops after asking for the upload,
// and the pages get their final addresses when its success arrives.
TEST(ExportControllerTest, EmailExportLoggedInWithAWebAddressStartsTheUpload)
{
    ExportWorld world;
    world.accountType = "cloudberth";
    Json::Value slug(Json::objectValue);
    slug["slug_id"] = "my-site";
    world.routeProject(ProjectController::SetProjectDataMessage, text(slug));

    EXPECT_EQ(world.ask(ExportController::ExportAsEmailMessage, pathRequest(world.chosen)), "");
    EXPECT_EQ(world.publish.requests(PublishController::StartUploadMessage),
              std::vector<std::string> {"{\"action\":11108}\n"});
    // The success texts must not start before the upload has answered.
    EXPECT_FALSE(world.pacing.messageTimer()->isActive());

    // The upload's success comes back with the storage address.
    Json::Value success(Json::objectValue);
    // The trailing slash is needed, because "emails/" is joined directly to this address.
    success["url"] = "https://storage.test/my-site/";
    success["action"] = AppController::ExportAsEmailActionMessage;
    world.ask(PublishController::SuccessUploadUIMessage, success);
    EXPECT_NE(
            readFile(world.exportFolder() + "/welcome.html")
                    .find("src=\"https://storage.test/my-site/emails/Spring%20Sale/images/a.png\""),
            std::string::npos);
}

TEST(ExportControllerTest, CheckExportExistsLooksForTheProjectsExportFolder)
{
    ExportWorld world;
    // The chosen folder itself already exists here, so the answer false shows that the check looks
    // for the project's own folder inside it.
    EXPECT_EQ(world.ask(ExportController::CheckExportExistsMessage, pathRequest(world.chosen)),
              "{\"exists\":false}\n");
    writeFile(world.exportFolder() + "/x.html", "x");
    EXPECT_EQ(world.ask(ExportController::CheckExportExistsMessage, pathRequest(world.chosen)),
              "{\"exists\":true}\n");
}

// Covers a missing key, a key of the wrong type, a request with one of its two keys and a text
// that is not JSON. Each must give an empty answer and one report.
TEST(ExportControllerTest, MissingKeysAreReportedAndChangeNothing)
{
    struct Case
    {
        int type;
        const char *request;
        const char *message;
    };
    const Case cases[] = {
            {ExportController::ExportAsWebMessage, "{}", "Missing \"path\" param on ExportAsWeb"},
            {ExportController::ExportAsEmailMessage, "{\"path\":3}",
             "Missing \"path\" param on ExportAsEmail"},
            {ExportController::ExportAsEmailUploadSuccessMessage, "{\"url\":\"\"}",
             "Missing \"url\" or \"action\"param on ExportAsEmailUploadSuccess"},
            {ExportController::CheckExportExistsMessage, "not json",
             "Missing \"path\" param on CheckExportExists"},
            {ExportController::SendTestExportEmailMessage, "{}",
             "Missing \"html\" param on SendTestExportEmail"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        ExportWorld world;
        // Drops the calls made while the world was set up, since the last check counts the whole
        // log.
        world.calls.clear();
        EXPECT_EQ(world.dispatcher.Ask(c.type, c.request), "");
        EXPECT_EQ(world.errors(), std::vector<std::string> {c.message});
        EXPECT_EQ(world.calls.size(), 1u); // the report only
    }
}

TEST(ExportControllerTest, HelpAndTestSendRouteTheirMessages)
{
    ExportWorld world;
    EXPECT_EQ(world.dispatcher.Ask(ExportController::ExportShowHelpDialogMessage), "");
    EXPECT_EQ(world.help.requests(HelpController::DisplayHelpDialogMessage),
              std::vector<std::string> {
                      "{\"bold_message\":\"Export Help\",\"message\":\"Postwright has exported all "
                      "the project files to the folder you just specified. Now you just need to "
                      "upload those files to your server.\\n\\nPlease ensure that you are "
                      "uploading the contents of the folder and not the folder itself.\","
                      "\"okButton\":\"OK\"}\n"});

    Json::Value html(Json::objectValue);
    html["html"] = "<p>test</p>";
    // The exporter keeps this HTML and asks the application to go on. The later send message
    // carries no HTML of its own, so this order is needed.
    EXPECT_EQ(world.ask(ExportController::SendTestExportEmailMessage, html), "");
    EXPECT_EQ(world.app.requests(AppController::SendEmailFromExportActionMessage),
              std::vector<std::string> {""});
    Json::Value settings(Json::objectValue);
    // The recipient and server come from the project at the time of sending, not from either
    // request.
    settings["email"]["to"] = "reader@example.test";
    settings["email_server"]["id"] = 5;
    world.routeProject(ProjectController::SetProjectDataMessage, text(settings));
    world.calls.clear();
    EXPECT_EQ(world.dispatcher.Ask(ExportController::DoSendTestExportEmailMessage, "{}"), "");
    const std::vector<std::string> sent = world.smtp.requests(SmtpController::DoSendEmailMessage);
    ASSERT_EQ(sent.size(), 1u);
    const Json::Value send = json(sent[0]);
    EXPECT_EQ(JsonHelper::getString(send, "html"), "<p>test</p>");
    EXPECT_TRUE(JsonHelper::getBool(send, "force"));
    EXPECT_EQ(send["email"]["to"].asString(), "reader@example.test");
    EXPECT_EQ(send["email_server"]["id"].asInt(), 5);
}

// Each of the three requests must be refused with its own report: a send before any HTML was
// given, an empty HTML, and a send after that empty one.
TEST(ExportControllerTest, AnEmptyExportedEmailIsNeverSentAsATest)
{
    ExportWorld world;
    // Nothing exported yet, then an export that produced no HTML.
    EXPECT_EQ(world.dispatcher.Ask(ExportController::DoSendTestExportEmailMessage), "");
    Json::Value html(Json::objectValue);
    html["html"] = "";
    EXPECT_EQ(world.ask(ExportController::SendTestExportEmailMessage, html), "");
    EXPECT_EQ(world.dispatcher.Ask(ExportController::DoSendTestExportEmailMessage), "");
    EXPECT_EQ(world.app.count(AppController::SendEmailFromExportActionMessage), 0);
    EXPECT_EQ(world.smtp.count(SmtpController::DoSendEmailMessage), 0);
    EXPECT_EQ(world.errors().size(), 3u);
}

// ---- Folder safety ----

// The export controller with a project controller that names the project as told.
struct NamedWorld
{
    NamedWorld()
    {
        // Answers with whatever name holds at the time of the call, so a test sets it after
        // construction and can use names a real project might not allow.
        project.replies[ProjectController::GetProjectNameMessage] = [this](const std::string &) {
            Json::Value answer(Json::objectValue);
            answer["projectName"] = name;
            return text(answer);
        };
        project.answer(ProjectController::ExportAsEmailProjectDataMessage, "{\"html\":\"x\"}\n");
        dispatcher.AttachReceiver(MessageCodes::FileSystemController, &files);
        dispatcher.AttachReceiver(MessageCodes::ExportController, &exporter);
    }
    ~NamedWorld()
    {
        dispatcher.DeAttachReceiver(MessageCodes::ExportController);
        dispatcher.DeAttachReceiver(MessageCodes::FileSystemController);
    }

    // The folders removed and written, in order.
    std::vector<std::string> touched() const
    {
        // A finished export shows up as two equal entries, the removal and then the write. An
        // empty list means that neither was asked for.
        std::vector<std::string> found;
        for (const Call &call : calls) {
            if (call.type == FileSystemController::RemoveDirMessage
                || call.type == ProjectController::ExportAsWebProjectDataMessage
                || call.type == ProjectController::ExportAsEmailProjectDataMessage)
                found.push_back(JsonHelper::pathOf(call.text));
        }
        return found;
    }

    DispatcherManager dispatcher;
    std::vector<Call> calls;
    Recorder logger {&dispatcher, MessageCodes::LoggerController, &calls,
                     RecordingReceiver::Unanswered::Empty};
    Recorder project {&dispatcher, MessageCodes::ProjectController, &calls};
    Recorder login {&dispatcher, MessageCodes::CloudberthLoginController, &calls};
    Recorder publish {&dispatcher, MessageCodes::PublishController, &calls};
    Recorder texts {&dispatcher, MessageCodes::CommMessagesController, &calls};
    // Recording what is removed, then removing it for real.
    struct RecordingFiles : FileSystemLinuxController
    {
        RecordingFiles(DispatcherManager *d, std::vector<Call> *log)
            : FileSystemLinuxController(d)
            , m_log(log)
        { }
        void TreatMessage(int type, std::string &text) override
        {
            // Logs before handling, because the text is passed by reference and the base class can
            // put its answer into it. Logged afterwards, the entry might no longer hold the path
            // that was asked for.
            m_log->push_back({MessageCodes::FileSystemController, type, text});
            FileSystemLinuxController::TreatMessage(type, text);
        }
        std::vector<Call> *m_log;
    } files {&dispatcher, &calls};
    ExportController exporter {nullptr, &dispatcher};
    std::string name;
};

// Joined as they are, such names could lead elsewhere: "a/b" would give a folder inside "a", and
// "../.." one above the chosen folder. Each must end up as "email_exported" directly inside the
// chosen folder.
TEST(ExportControllerTest, UnsafeProjectNamesFallBackToAFixedFolderName)
{
    for (const char *name : {"", ".", "..", "../..", "a/b", "/"}) {
        SCOPED_TRACE(name);
        NamedWorld world;
        world.name = name;
        const std::string chosen = TestEnvironment::makeTempDir("named");
        writeFile(chosen + "/keep.txt", "kept\n");
        world.dispatcher.Ask(ExportController::ExportAsWebMessage, JsonHelper::pathText(chosen));
        // The first entry is the removal and the second the write, and both must use the replaced
        // name.
        EXPECT_EQ(world.touched(),
                  (std::vector<std::string> {chosen + "/email_exported",
                                             chosen + "/email_exported"}));
        EXPECT_EQ(readFile(chosen + "/keep.txt"), "kept\n");
        world.dispatcher.Ask(ExportController::ExportAsEmailMessage, JsonHelper::pathText(chosen));
        EXPECT_EQ(world.exporter.exportFolder(), chosen + "/email_exported");
    }
}

TEST(ExportControllerTest, TheEmailFolderOfTheSendRoadMustLieInsideTheWorkFolder)
{
    NamedWorld world;
    world.name = "Spring";
    Json::Value workRequest(Json::objectValue);
    workRequest["path_id"] = FileSystemController::WorkFolderPath;
    const std::string work = JsonHelper::pathOf(
            world.dispatcher.Ask(FileSystemController::PathToMessage, text(workRequest)));
    // With an empty work path the allowed case would turn into "/send_email" at the root of the
    // disk, and this world removes folders for real.
    ASSERT_FALSE(work.empty());
    const std::string outside = TestEnvironment::makeTempDir("outside");
    writeFile(outside + "/precious.txt", "keep me\n");

    struct Case
    {
        std::string path;
        bool allowed;
    };
    const Case cases[] = {
            {work + "/send_email", true},
            {outside, false},
            {work, false},
            {work + "/../x", false},
            {"/", false},
            {TestEnvironment::home(), false},
            {"", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        world.calls.clear();
        world.logger.clear();
        Json::Value request(Json::objectValue);
        request["url"] = "emails/Spring";
        request["action"] = AppController::SendEmailActionMessage;
        // The key is set even for the empty case, so an empty path counts as a refused folder and
        // not as a missing one.
        request["path"] = c.path;
        const std::string answer = world.dispatcher.Ask(
                ExportController::ExportAsEmailUploadSuccessMessage, text(request));
        if (c.allowed) {
            EXPECT_EQ(answer, "{\"html\":\"x\"}\n");
            EXPECT_EQ(world.touched(), (std::vector<std::string> {c.path, c.path}));
        } else {
            // A refused folder must be neither removed nor written, and leaves exactly one entry
            // with the logger.
            EXPECT_EQ(answer, "");
            EXPECT_TRUE(world.touched().empty());
            EXPECT_EQ(world.logger.messages().size(), 1u);
        }
    }
    // Removal is real in this world, so the file still being there shows that the refusal came
    // before any deletion.
    EXPECT_EQ(readFile(outside + "/precious.txt"), "keep me\n");

    // Without "path" and before any e-mail export there is no folder to write into.
    world.calls.clear();
    Json::Value request(Json::objectValue);
    request["url"] = "";
    request["action"] = AppController::ExportAsEmailActionMessage;
    EXPECT_EQ(world.dispatcher.Ask(ExportController::ExportAsEmailUploadSuccessMessage,
                                   text(request)),
              "");
    EXPECT_TRUE(world.touched().empty());
}
