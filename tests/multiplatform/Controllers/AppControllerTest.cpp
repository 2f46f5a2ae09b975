/*
 * Drives the application controller through the dispatcher with recorders in place of its
 * neighbours, and checks which messages it sends, in what order, with what text, and which action
 * it has recorded at that moment. A start message first runs the update step, then records its
 * action and routes the first step; a continue message moves the recorded action on; a finish
 * message clears it. All recorders append to one shared list, so the order holds across
 * controllers. As the action persists between messages, tests that run several cases must mind
 * what the previous case left behind.
 */
#include "AppController.h"
#include "DispatcherManager.h"
#include "ExportController.h"
#include "FileSystemController.h"
#include "JsonHelper.h"
#include "LoggerController.h"
#include "MainWindowController.h"
#include "MessageCodes.h"
#include "MessageReceiver.h"
#include "NewProjectController.h"
#include "OpenProjectController.h"
#include "ProjectController.h"
#include "RecordingReceiver.h"
#include "SaveActionsController.h"
#include "SettingsController.h"
#include "SmtpController.h"
#include "TestEnvironment.h"
#include "WebBrowserController.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Call = RecordingReceiver::Call;
// Stands in for a neighbouring controller: answers with a canned reply (the request unchanged
// when none).
using Recorder = RecordingReceiver;

// The update step must hand this text to the page unchanged, so it is compared as a string,
// trailing newline included.
const char *kProject = R"({"layout_name":"Spring","pages":[],"user_email":"me@example.org"})"
                       "\n";

// The members are in order of dependence: the recorders and the controller take the dispatcher's
// address, and the recorders also take that of the call list, so both must exist before them and
// outlive them.
struct AppControllerTest : ::testing::Test
{
    DispatcherManager dispatcher;
    std::vector<Call> calls;
    std::map<int, std::unique_ptr<Recorder>> neighbours;
    AppController app {&dispatcher};

    AppControllerTest()
    {
        dispatcher.AttachReceiver(MessageCodes::AppController, &app);
        // These are the neighbours a test can give a reply to. Each one writes to the same list,
        // tagged with its code.
        for (int code : {MessageCodes::ProjectController, MessageCodes::FileSystemController,
                         MessageCodes::WebBrowserController, MessageCodes::SettingsController,
                         MessageCodes::LoggerController, MessageCodes::MainWindowController,
                         MessageCodes::ExportController, MessageCodes::SaveActionsController,
                         MessageCodes::NewProjectController, MessageCodes::OpenProjectController,
                         MessageCodes::SmtpController})
            neighbours[code] = std::make_unique<Recorder>(&dispatcher, code, &calls);
        resetReplies();
    }

    // Only the update step's neighbours answer with canned texts; the others echo.
    void resetReplies()
    {
        // Drops replies set by earlier cases, too, so their lambdas are not run again.
        for (auto &n : neighbours)
            n.second->replies.clear();
        reply(MessageCodes::ProjectController, ProjectController::GetProjectDataMessage,
              [](const std::string &) { return std::string(kProject); });
        reply(MessageCodes::WebBrowserController, WebBrowserController::SendMessageMessage,
              [](const std::string &) { return std::string("PAGE-STATE"); });
        reply(MessageCodes::SettingsController, SettingsController::GetSettingsMessage,
              [](const std::string &) { return std::string("SETTINGS-STATE"); });
    }

    // Replaces an earlier reply for the same message. The code must be one of those in the
    // constructor: for another, the map would create an empty pointer and this would dereference
    // it.
    void reply(int code, int type, Recorder::Reply r) { neighbours[code]->replies[type] = r; }

    std::string route(int type, const std::string &text)
    {
        // RouteMessage overwrites its argument with the answer, so the caller's text is copied
        // first and stays usable for comparison.
        std::string t = text;
        dispatcher.RouteMessage(MessageCodes::AppController, type, t);
        return t;
    }

    // Asks through the dispatcher like a client would. The controller under test is not a
    // recorder, so the question itself does not show up in the call list.
    int currentAction()
    {
        return JsonHelper::getInt(
                JsonHelper::readObject(route(AppController::GetCurrentActionMessage, "")),
                "currentaction");
    }

    // Makes a neighbour's message record what action was current when it arrived.
    void noteActionOn(int code, int type, int *seen, const std::string &answer = "ANSWER")
    {
        // The reply asks for the current action from inside the neighbour's handler, while the
        // controller is still in the middle of its step. It keeps the pointer, so the variable
        // behind seen must live until the reply is replaced or erased.
        reply(code, type, [this, seen, answer](const std::string &) {
            *seen = currentAction();
            return answer;
        });
    }

    // Leaves out logging, so that the counts and positions checked by the tests depend only on the
    // working messages.
    std::vector<Call> callsExceptLog() const
    {
        std::vector<Call> out;
        for (const Call &c : calls)
            if (c.code != MessageCodes::LoggerController)
                out.push_back(c);
        return out;
    }

    // The texts of the error entries in the order they were logged. Other kinds of log message are
    // not included.
    std::vector<std::string> errors() const
    {
        std::vector<std::string> out;
        for (const Call &c : calls)
            if (c.code == MessageCodes::LoggerController
                && c.type == LoggerController::LogErrorMessagesMessage)
                out.push_back(JsonHelper::getString(JsonHelper::readObject(c.text), "message"));
        return out;
    }
};

Json::Value parse(const std::string &text)
{
    return JsonHelper::ReadStringToJson(text);
}

// The five routes of the update step, in order.
void expectUpdateStep(const std::vector<Call> &calls, size_t from)
{
    // A failed ASSERT returns from this helper only; it protects the five indexed reads below, not
    // those of the caller.
    ASSERT_GE(calls.size(), from + 5);
    EXPECT_EQ(calls[from].code, MessageCodes::ProjectController);
    EXPECT_EQ(calls[from].type, ProjectController::GetProjectDataMessage);
    EXPECT_EQ(calls[from + 1].type, WebBrowserController::SendMessageMessage);
    const Json::Value pageRequest = parse(calls[from + 1].text);
    EXPECT_EQ(JsonHelper::getInt(pageRequest, "method"),
              WebBrowserController::GetEditorProjectData);
    // The project travels as a string inside the request, JSON within JSON, so it is compared as
    // text and not as an object.
    EXPECT_EQ(JsonHelper::getString(pageRequest, "params"), kProject);
    EXPECT_EQ(calls[from + 2].type, ProjectController::SetProjectDataMessage);
    // The page's answer goes back to the project as it came, and the settings' answer below is
    // handled in the same way, so the project is stored twice in one update.
    EXPECT_EQ(calls[from + 2].text, "PAGE-STATE");
    EXPECT_EQ(calls[from + 3].type, SettingsController::GetSettingsMessage);
    EXPECT_EQ(calls[from + 3].text, "");
    EXPECT_EQ(calls[from + 4].type, ProjectController::SetProjectDataMessage);
    EXPECT_EQ(calls[from + 4].text, "SETTINGS-STATE");
}

} // namespace

// Each start message is expected to cause six calls: the five of the update step and then the
// first step of its own action. The reply noted in that first step shows that the action had been
// recorded before the step was routed.
TEST_F(AppControllerTest, StartsEachActionWithUpdateThenRecordsThenRoutesFirstStep)
{
    // What the start message gives back: an empty text, the answer of its first step, or the
    // request unchanged.
    enum Answer { Empty, Routed, Request };
    struct Case
    {
        int message;
        int action;
        int code;
        int type;
        const char *firstStepText; // nullptr: the request itself
        Answer answer;
    };
    // Several actions share a first step and differ only in what is recorded: both new-project
    // actions and both save-and-leave actions begin with NewProjectMessage. The e-mail actions
    // begin with a settings check whose flags tell what is needed; for sending an export, the
    // original request rides along as a string under "params".
    const Case cases[] = {
            {AppController::SaveProjectActionMessage, AppController::ActionSaveProject,
             MessageCodes::SaveActionsController, SaveActionsController::SaveDialogMessage, "",
             Empty},
            {AppController::SaveAsProjectActionMessage, AppController::ActionSaveAsProject,
             MessageCodes::SaveActionsController, SaveActionsController::SaveAsDialogMessage, "",
             Empty},
            {AppController::NewProjectActionMessage, AppController::ActionNewProject,
             MessageCodes::NewProjectController, NewProjectController::NewProjectMessage, "",
             Routed},
            {AppController::NewBlankProjectActionMessage, AppController::ActionNewBlankProject,
             MessageCodes::NewProjectController, NewProjectController::NewProjectMessage, "",
             Routed},
            {AppController::OpenProjectActionMessage, AppController::ActionOpenProject,
             MessageCodes::OpenProjectController,
             OpenProjectController::OpenProjectCheckStateMessage, "", Routed},
            {AppController::OpenRecentProjectActionMessage, AppController::ActionOpenRecentProject,
             MessageCodes::OpenProjectController,
             OpenProjectController::OpenRecentProjectCheckStateMessage, nullptr, Request},
            {AppController::RevertProjectActionMessage, AppController::ActionRevertProject,
             MessageCodes::SaveActionsController,
             SaveActionsController::RevertToSavedShowDialogMessage, "", Routed},
            {AppController::ExportAsWebActionMessage, AppController::ActionExportAsWeb,
             MessageCodes::SaveActionsController,
             SaveActionsController::PublishExportSaveDialogMessage, "", Routed},
            {AppController::ExportAsEmailActionMessage, AppController::ActionExportAsEmail,
             MessageCodes::SettingsController, SettingsController::CheckSettingsMessage,
             R"({"cloudberth":true,"smtp":false})", Request},
            {AppController::SendEmailActionMessage, AppController::ActionSendEmail,
             MessageCodes::SettingsController, SettingsController::CheckSettingsMessage,
             R"({"cloudberth":true,"smtp":true})", Request},
            {AppController::SendEmailFromExportActionMessage,
             AppController::ActionSendEmailFromExport, MessageCodes::SettingsController,
             SettingsController::CheckSettingsMessage,
             R"({"cloudberth":false,"params":"{\"id\":7}","smtp":true})", Request},
            {AppController::SaveProjectAndExitActionMessage,
             AppController::ActionSaveProjectAndExit, MessageCodes::NewProjectController,
             NewProjectController::NewProjectMessage, "", Empty},
            {AppController::SaveProjectAndDockActionMessage,
             AppController::ActionSaveProjectAndDock, MessageCodes::NewProjectController,
             NewProjectController::NewProjectMessage, "", Empty},
            {AppController::OpenFinderProjectActionMessage, AppController::ActionOpenFinderProject,
             MessageCodes::OpenProjectController,
             OpenProjectController::OpenFinderProjectCheckStateMessage, nullptr, Request},
    };
    const std::string request = "{\"id\":7}";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        calls.clear();
        // Clears the action of the previous case. It runs after the list was emptied, so the count
        // of six below also shows that finishing routes nothing to the neighbours.
        route(AppController::DoFinishProjectActionMessage, "");
        int seen = 0;
        noteActionOn(c.code, c.type, &seen, "ROUTED-ANSWER");
        const std::string answer = route(c.message, request);
        // The reply holds a pointer to seen, which ends with this iteration, so it has to go
        // before the next case can reach the same route.
        neighbours[c.code]->replies.erase(c.type);

        const std::vector<Call> got = callsExceptLog();
        ASSERT_EQ(got.size(), 6u);
        expectUpdateStep(got, 0);
        EXPECT_EQ(got[5].code, c.code);
        EXPECT_EQ(got[5].type, c.type);
        const std::string expectedText = c.firstStepText ? std::string(c.firstStepText) : request;
        // Empty texts and passed-on requests must match to the letter. The settings checks are
        // compared as parsed JSON, so spacing and a trailing newline do not count.
        if (expectedText.empty() || !c.firstStepText) {
            EXPECT_EQ(got[5].text, expectedText);
        } else {
            EXPECT_EQ(parse(got[5].text), parse(expectedText));
        }
        // Seen during the first step and read again after it: the action is in place early and the
        // start message does not clear it.
        EXPECT_EQ(seen, c.action) << "recorded before the first step";
        EXPECT_EQ(currentAction(), c.action);
        EXPECT_EQ(answer,
                  c.answer == Empty            ? std::string()
                          : c.answer == Routed ? std::string("ROUTED-ANSWER")
                                               : request);
        EXPECT_TRUE(errors().empty());
    }
}

// Each case brings the controller to a point in its chain with the setup messages, sends one more
// continue, and checks the routes of that continue alone. Whatever the neighbours reply, the
// continue answers with its own request.
TEST_F(AppControllerTest, ContinueStepsRouteInTheirOrderAndAnswerTheRequest)
{
    struct Expected
    {
        int code;
        int type;
        const char *text; // "R": the continue request
        // The action expected while the route is being handled. It is compared for the last route
        // of a case only, as that is where the noting reply is installed.
        int actionDuring;
    };
    struct Case
    {
        const char *what;
        std::vector<int> setup; // start messages; 11112 = continue with {"continue": true}
        std::vector<Expected> routes;
        int actionAfter;
    };
    // Steps differ in when they change the action. Exit still sees its own action during the route
    // and none afterwards; the final export of a web folder already sees none. Opening, creating
    // and reverting keep their action after the continue, and it stays until a finish message.
    // Saving has nothing left to route and just clears it.
    const Case cases[] = {
            {"save", {AppController::SaveProjectActionMessage}, {}, AppController::ActionNone},
            {"save as", {AppController::SaveAsProjectActionMessage}, {}, AppController::ActionNone},
            {"save and exit",
             {AppController::SaveProjectAndExitActionMessage},
             {{MessageCodes::MainWindowController, MainWindowController::ExitAppMessage, "",
               AppController::ActionSaveProjectAndExit}},
             AppController::ActionNone},
            {"save and dock",
             {AppController::SaveProjectAndDockActionMessage},
             {{MessageCodes::MainWindowController, MainWindowController::SendToDockAppMessage, "",
               AppController::ActionSaveProjectAndDock}},
             AppController::ActionNone},
            {"open",
             {AppController::OpenProjectActionMessage},
             {{MessageCodes::OpenProjectController,
               OpenProjectController::OpenProjectShowDialogMessage, "R",
               AppController::ActionOpenProject}},
             AppController::ActionOpenProject},
            {"open handed-over file",
             {AppController::OpenFinderProjectActionMessage},
             {{MessageCodes::OpenProjectController,
               OpenProjectController::OpenFinderProjectApplyMessage, "R",
               AppController::ActionOpenFinderProject}},
             AppController::ActionOpenFinderProject},
            {"new",
             {AppController::NewProjectActionMessage},
             {{MessageCodes::NewProjectController, NewProjectController::NewProjectApplyMessage,
               "R", AppController::ActionNewProject}},
             AppController::ActionNewProject},
            {"new blank",
             {AppController::NewBlankProjectActionMessage},
             {{MessageCodes::NewProjectController, NewProjectController::NewProjectApplyMessage,
               "{\"blank\":true}\n", AppController::ActionNewBlankProject}},
             AppController::ActionNewBlankProject},
            {"revert",
             {AppController::RevertProjectActionMessage},
             {{MessageCodes::SaveActionsController,
               SaveActionsController::RevertToSavedApplyMessage, "R",
               AppController::ActionRevertProject}},
             AppController::ActionRevertProject},
            {"open recent",
             {AppController::OpenRecentProjectActionMessage},
             {{MessageCodes::OpenProjectController,
               OpenProjectController::OpenRecentProjectApplyMessage, "R",
               AppController::ActionOpenRecentProject}},
             AppController::ActionOpenRecentProject},
            {"export web",
             {AppController::ExportAsWebActionMessage},
             {{MessageCodes::ExportController, ExportController::ExportSelectDirExportDialogMessage,
               "", AppController::ActionExportAsWebSelectDir}},
             AppController::ActionExportAsWebSelectDir},
            {"export web folder",
             {AppController::ExportAsWebActionMessage,
              AppController::DoContinueProjectActionMessage},
             {{MessageCodes::ExportController, ExportController::ExportAsWebMessage, "R",
               AppController::ActionNone}},
             AppController::ActionNone},
            {"export e-mail",
             {AppController::ExportAsEmailActionMessage},
             {{MessageCodes::ProjectController, ProjectController::GetProjectDataMessage, "*",
               AppController::ActionExportAsEmail},
              {MessageCodes::WebBrowserController, WebBrowserController::SendMessageMessage, "*",
               AppController::ActionExportAsEmail},
              {MessageCodes::ProjectController, ProjectController::SetProjectDataMessage, "*",
               AppController::ActionExportAsEmail},
              {MessageCodes::SettingsController, SettingsController::GetSettingsMessage, "*",
               AppController::ActionExportAsEmail},
              {MessageCodes::ProjectController, ProjectController::SetProjectDataMessage, "*",
               AppController::ActionExportAsEmail},
              {MessageCodes::SaveActionsController,
               SaveActionsController::PublishExportSaveDialogMessage, "",
               AppController::ActionExportAsEmailSaved}},
             AppController::ActionExportAsEmailSaved},
            {"export e-mail saved",
             {AppController::ExportAsEmailActionMessage,
              AppController::DoContinueProjectActionMessage},
             {{MessageCodes::ExportController, ExportController::ExportSelectDirExportDialogMessage,
               "", AppController::ActionExportAsEmailSelectDir}},
             AppController::ActionExportAsEmailSelectDir},
            {"export e-mail folder",
             {AppController::ExportAsEmailActionMessage,
              AppController::DoContinueProjectActionMessage,
              AppController::DoContinueProjectActionMessage},
             {{MessageCodes::ExportController, ExportController::ExportAsEmailMessage, "R",
               AppController::ActionNone}},
             AppController::ActionNone},
            {"send",
             {AppController::SendEmailActionMessage},
             {{MessageCodes::ProjectController, ProjectController::GetProjectDataMessage, "*",
               AppController::ActionSendEmail},
              {MessageCodes::WebBrowserController, WebBrowserController::SendMessageMessage, "*",
               AppController::ActionSendEmail},
              {MessageCodes::ProjectController, ProjectController::SetProjectDataMessage, "*",
               AppController::ActionSendEmail},
              {MessageCodes::SettingsController, SettingsController::GetSettingsMessage, "*",
               AppController::ActionSendEmail},
              {MessageCodes::ProjectController, ProjectController::SetProjectDataMessage, "*",
               AppController::ActionSendEmail},
              {MessageCodes::SaveActionsController,
               SaveActionsController::PublishExportSaveDialogMessage, "",
               AppController::ActionSendEmailSaved}},
             AppController::ActionSendEmailSaved},
            {"send saved",
             {AppController::SendEmailActionMessage, AppController::DoContinueProjectActionMessage},
             {{MessageCodes::SmtpController, SmtpController::StartSendEmailMessage, "",
               AppController::ActionNone}},
             AppController::ActionNone},
            {"send exported",
             {AppController::SendEmailFromExportActionMessage},
             {{MessageCodes::ExportController, ExportController::DoSendTestExportEmailMessage, "R",
               AppController::ActionSendEmailFromExport}},
             AppController::ActionNone},
    };
    const std::string request = "{\"continue\":true,\"path\":\"/tmp/export\"}";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The previous case left a reply pointing to its own seen variable, so the replies must be
        // reset before the setup below can route into it.
        resetReplies();
        route(AppController::DoFinishProjectActionMessage, "");
        // Start messages get an empty request. A continue gets the true flag, so the e-mail chains
        // move on without another settings check.
        for (int step : c.setup)
            route(step,
                  step == AppController::DoContinueProjectActionMessage ? "{\"continue\":true}"
                                                                        : "");
        // Forgets what the setup routed, leaving only the calls of the continue under test.
        calls.clear();
        int seen = 0;
        // Saving has no routes, and back() on an empty list is undefined, hence the condition. The
        // reply is installed after the setup so that it notes only the last continue.
        if (!c.routes.empty())
            noteActionOn(c.routes.back().code, c.routes.back().type, &seen);

        EXPECT_EQ(route(AppController::DoContinueProjectActionMessage, request), request);
        const std::vector<Call> got = callsExceptLog();
        // The sizes must match before the loop indexes both lists by the same counter.
        ASSERT_EQ(got.size(), c.routes.size());
        for (size_t i = 0; i < c.routes.size(); ++i) {
            EXPECT_EQ(got[i].code, c.routes[i].code) << i;
            EXPECT_EQ(got[i].type, c.routes[i].type) << i;
            const std::string text = c.routes[i].text;
            if (text == "R") {
                EXPECT_EQ(got[i].text, request) << i;
            } else if (text != "*") {
                EXPECT_EQ(got[i].text, text) << i;
            }
        }
        if (!c.routes.empty()) {
            // For "export e-mail" the last route is the save dialog, and it must already find
            // ActionExportAsEmailSaved, so that a continue sent from inside that dialog takes the
            // next step and not the same one again.
            EXPECT_EQ(seen, c.routes.back().actionDuring) << "order of record and route";
        }
        EXPECT_EQ(currentAction(), c.actionAfter);
        EXPECT_TRUE(errors().empty());
    }
}

// With no action recorded, a continue is harmless whatever its text: empty, flagged, malformed or
// unrelated, it comes back as it was, routes nothing and records nothing.
TEST_F(AppControllerTest, ContinueWithNothingPendingAnswersItsRequest)
{
    for (const std::string request : {"", "{\"continue\":true}", "not json", "{\"x\":1}"}) {
        route(AppController::DoFinishProjectActionMessage, "");
        calls.clear();
        EXPECT_EQ(route(AppController::DoContinueProjectActionMessage, request), request);
        EXPECT_TRUE(callsExceptLog().empty());
        EXPECT_EQ(currentAction(), AppController::ActionNone);
    }
    EXPECT_EQ(route(AppController::DoFinishProjectActionMessage, "ignored"), "");
    // The answer is compared as text, which fixes the number of ActionNone at 11200 as part of the
    // message format.
    EXPECT_EQ(route(AppController::GetCurrentActionMessage, ""), "{\"currentaction\":11200}\n");
}

// Without a true "continue", a pending e-mail action asks the settings check again instead of
// moving on. If that check fails, the answer is empty and the action stays recorded, so a later
// continue can try once more.
TEST_F(AppControllerTest, ContinueWithoutTheFlagRechecksSettingsForExportAndSend)
{
    struct Case
    {
        int start;
        int action;
        bool smtp;
    };
    for (const Case &c :
         {Case {AppController::ExportAsEmailActionMessage, AppController::ActionExportAsEmail,
                false},
          Case {AppController::SendEmailActionMessage, AppController::ActionSendEmail, true},
          Case {AppController::SendEmailFromExportActionMessage,
                AppController::ActionSendEmailFromExport, true}}) {
        SCOPED_TRACE(c.start);
        // No finish message is needed between the cases, as a start message records its action
        // over the one still pending.
        route(c.start, "{\"id\":1}");
        // The check finds something missing: the settings window is open again.
        reply(MessageCodes::SettingsController, SettingsController::CheckSettingsMessage,
              [](const std::string &) { return std::string("{\"failed\":true}"); });
        calls.clear();
        EXPECT_EQ(route(AppController::DoContinueProjectActionMessage, ""), "");
        std::vector<Call> got = callsExceptLog();
        // A single call means that neither the update step nor the save dialog ran before the
        // check had passed.
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].type, SettingsController::CheckSettingsMessage);
        const Json::Value check = parse(got[0].text);
        // The repeated check depends only on whether mail is sent. For sending an export this
        // differs from the first check, which had its first flag false and carried the request.
        EXPECT_EQ(check,
                  parse(c.smtp ? R"({"cloudberth":true,"smtp":true})"
                               : R"({"cloudberth":true,"smtp":false})"))
                << "no \"params\", also for the send of an export";
        EXPECT_EQ(currentAction(), c.action);

        // A wrongly typed flag counts as absent rather than ending the process.
        calls.clear();
        EXPECT_EQ(route(AppController::DoContinueProjectActionMessage, "{\"continue\":\"yes\"}"),
                  "");
        EXPECT_EQ(callsExceptLog().size(), 1u);
        // Removes the failing reply, so that the start message of the next case gets the plain
        // echo again.
        neighbours[MessageCodes::SettingsController]->replies.erase(
                SettingsController::CheckSettingsMessage);
    }
}

// Goes through three ways a settings check can pass: it only answers, it continues by itself
// during the first start, or it does so after an earlier failure. In the last two, continue
// messages are routed while an outer one is still running.
TEST_F(AppControllerTest, RecheckThatPassesLetsTheNestedContinueRunTheWholeChain)
{
    // The check answers without continuing: the outer continue runs the recorded step.
    route(AppController::SendEmailActionMessage, "");
    reply(MessageCodes::SettingsController, SettingsController::CheckSettingsMessage,
          [](const std::string &) { return std::string("{}"); });
    calls.clear();
    const std::string request = "{\"continue\":false}";
    // A check that passes moves the action on even though the request says false: the flag only
    // decides whether the check is repeated.
    EXPECT_EQ(route(AppController::DoContinueProjectActionMessage, request), request);
    EXPECT_EQ(callsExceptLog().back().type, SaveActionsController::PublishExportSaveDialogMessage);
    EXPECT_EQ(currentAction(), AppController::ActionSendEmailSaved);

    // Nothing missing: the check continues at once, the save is already done and the user
    // picks a folder; every hop nests inside the first one.
    route(AppController::DoFinishProjectActionMessage, "");
    // The chain runs nested inside the start message: the check continues with the flag, the save
    // dialog continues, the folder dialog continues with a path, and the export is routed with no
    // action left. When the calls unwind, the outer levels must not run a step a second time.
    reply(MessageCodes::SettingsController, SettingsController::CheckSettingsMessage,
          [this](const std::string &) {
              route(AppController::DoContinueProjectActionMessage, "{\"continue\":true}");
              return std::string("{}");
          });
    reply(MessageCodes::SaveActionsController,
          SaveActionsController::PublishExportSaveDialogMessage, [this](const std::string &) {
              // The continue from the save dialog carries no flag, and neither does the one from
              // the folder dialog; the chain still goes forward.
              route(AppController::DoContinueProjectActionMessage, "");
              return std::string("{}");
          });
    reply(MessageCodes::ExportController, ExportController::ExportSelectDirExportDialogMessage,
          [this](const std::string &) {
              route(AppController::DoContinueProjectActionMessage, "{\"path\":\"/home/u/out\"}");
              return std::string("{}");
          });
    calls.clear();
    // "REQ" is not JSON and still comes back as it was, although the whole chain ran inside this
    // call.
    EXPECT_EQ(route(AppController::ExportAsEmailActionMessage, "REQ"), "REQ");
    EXPECT_EQ(currentAction(), AppController::ActionNone);
    const std::vector<Call> got = callsExceptLog();
    // Guards the back() calls below, which need at least one element.
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back().type, ExportController::ExportAsEmailMessage);
    // The export receives the text of the innermost continue, the one that holds the chosen
    // folder, and not the request that started the chain.
    EXPECT_EQ(got.back().text, "{\"path\":\"/home/u/out\"}");

    // The settings window's OK after a failed check runs the check again; when that check
    // finishes the chain, the outer continue finds nothing recorded and answers its text.
    route(AppController::DoFinishProjectActionMessage, "");
    reply(MessageCodes::SettingsController, SettingsController::CheckSettingsMessage,
          [](const std::string &) { return std::string("{\"failed\":true}"); });
    // The check fails this time, so the action stays at its first stage, waiting for a continue.
    route(AppController::ExportAsEmailActionMessage, "");
    EXPECT_EQ(currentAction(), AppController::ActionExportAsEmail);
    reply(MessageCodes::SettingsController, SettingsController::CheckSettingsMessage,
          [this](const std::string &) {
              route(AppController::DoContinueProjectActionMessage, "{\"continue\":true}");
              return std::string("{}");
          });
    // The save and folder replies from the previous part are still installed, so the nested
    // continue runs to the export and clears the action. The outer one, which then finds nothing
    // recorded, must answer its own text and log no error.
    EXPECT_EQ(route(AppController::DoContinueProjectActionMessage, "{\"continue\":false}"),
              "{\"continue\":false}");
    EXPECT_EQ(currentAction(), AppController::ActionNone);
    EXPECT_TRUE(errors().empty());
}

// Runs the update step by itself, without an action around it. The page answers something that is
// not JSON, to show that the controller passes it on without parsing it.
TEST_F(AppControllerTest, UpdateStepHandsThePageTheProjectAndStoresBothAnswers)
{
    reply(MessageCodes::WebBrowserController, WebBrowserController::SendMessageMessage,
          [](const std::string &) { return std::string("not json at all"); });
    EXPECT_EQ(route(AppController::UpdateProjectActionMessage, "ignored"), "");
    const std::vector<Call> got = callsExceptLog();
    ASSERT_EQ(got.size(), 5u);
    // Parsing the request and writing it again must give the same text, so it is in the exact form
    // the JSON writer produces.
    EXPECT_EQ(got[1].text, JsonHelper::WriteJsonToString(parse(got[1].text)));
    EXPECT_EQ(JsonHelper::getString(parse(got[1].text), "params"), kProject);
    EXPECT_EQ(got[2].text, "not json at all") << "the page's answer goes on unchanged";
    EXPECT_EQ(got[4].text, "SETTINGS-STATE");
    // An update is a step and not an action, so nothing is left for a continue to pick up.
    EXPECT_EQ(currentAction(), AppController::ActionNone);
}

// Adds a file service that really writes, so the tests can check both the requests and the files
// on disk. Each test has its own temporary work folder.
struct ApplyTest : AppControllerTest
{
    std::string work = TestEnvironment::makeTempDir("work");
    // Built from work, so it must be declared after it: members are initialised in the order of
    // their declaration.
    std::string canvas = work + "/editor/email/canvas";

    ApplyTest()
    {
        // Created in advance, because opening an ofstream does not create the folders on its path.
        fs::create_directories(canvas);
        // A small file service: the work folder, and files really written.
        reply(MessageCodes::FileSystemController, FileSystemController::PathToMessage,
              [this](const std::string &) {
                  Json::Value answer(Json::objectValue);
                  answer["path"] = work;
                  return JsonHelper::WriteJsonToString(answer);
              });
        reply(MessageCodes::FileSystemController, FileSystemController::SetFileContentsMessage,
              [](const std::string &text) {
                  const Json::Value request = parse(text);
                  // The stream is a temporary, so the file is flushed and closed at the end of
                  // this statement and can be read as soon as the route returns. Binary mode keeps
                  // the bytes as they were sent.
                  std::ofstream(JsonHelper::getString(request, "path"), std::ios::binary)
                          << JsonHelper::getString(request, "content");
                  return std::string("sucess");
              });
    }

    // Replaces the fixture's default project for this test. The text is captured by value, so the
    // caller may pass a temporary.
    void project(const std::string &json)
    {
        reply(MessageCodes::ProjectController, ProjectController::GetProjectDataMessage,
              [json](const std::string &) { return json; });
    }

    // Paths in the order the writes were requested, taken from the calls and not from the disk, so
    // two writes to the same file would show up twice.
    std::vector<std::string> writtenPaths() const
    {
        std::vector<std::string> out;
        for (const Call &c : calls)
            if (c.type == FileSystemController::SetFileContentsMessage)
                out.push_back(JsonHelper::getString(parse(c.text), "path"));
        return out;
    }
};

// Sub-pages come before the page that holds them, and names are lowered to make the file names:
// "VarA" and "VarB" inside "Home" give vara.html, varb.html, home.html, and then second.html for
// the next page.
TEST_F(ApplyTest, WritesSubPagesBeforeTheirPageThenReloads)
{
    project(R"({"layout_name":"Spring","user_email":"me@x.org","pages":[
        {"name":"Home","html":"<p>home</p>","pages":[{"name":"VarA","html":"a"},
                                                    {"name":"VarB","html":"b"}]},
        {"name":"Second","html":"<p>2</p>"}]})");
    EXPECT_EQ(route(AppController::ApplyProjectActionMessage, "ignored"), "");
    const std::vector<Call> got = callsExceptLog();
    std::vector<int> types;
    for (const Call &c : got)
        types.push_back(c.type);
    // The settings are stored first, the work folder is asked for once and not for each page, and
    // the browser is refreshed last, when all four files are written.
    EXPECT_EQ(types,
              (std::vector<int> {ProjectController::GetProjectDataMessage,
                                 SettingsController::SetSettingsMessage,
                                 FileSystemController::PathToMessage,
                                 FileSystemController::SetFileContentsMessage,
                                 FileSystemController::SetFileContentsMessage,
                                 FileSystemController::SetFileContentsMessage,
                                 FileSystemController::SetFileContentsMessage,
                                 WebBrowserController::RefreshWebBrowserMessage}));
    // The settings receive the project without its "pages".
    EXPECT_EQ(parse(got[1].text), parse(R"({"layout_name":"Spring","user_email":"me@x.org"})"));
    EXPECT_EQ(parse(got[2].text), parse(R"({"path_id":13202})"));
    EXPECT_EQ(writtenPaths(),
              (std::vector<std::string> {canvas + "/vara.html", canvas + "/varb.html",
                                         canvas + "/home.html", canvas + "/second.html"}));
    EXPECT_EQ(TestEnvironment::readFile(canvas + "/home.html"), "<p>home</p>");
    EXPECT_EQ(TestEnvironment::readFile(canvas + "/vara.html"), "a");
    EXPECT_EQ(got.back().code, MessageCodes::WebBrowserController);
    // This is how the JSON writer puts out an empty value: the refresh carries no parameters.
    EXPECT_EQ(got.back().text, "null\n");
    EXPECT_TRUE(errors().empty());
}

// Having no pages is not an error: nothing is written, but the browser must still be refreshed.
TEST_F(ApplyTest, EmptyPageListStillReloads)
{
    project(R"({"layout_name":"x","pages":[]})");
    route(AppController::ApplyProjectActionMessage, "");
    EXPECT_TRUE(writtenPaths().empty());
    EXPECT_EQ(callsExceptLog().back().type, WebBrowserController::RefreshWebBrowserMessage);
}

// Refused are names with a path separator, with a control character, "..", the empty name, and a
// name that is missing or is not a string. A bad page is skipped by itself, so "ok" is still
// written after the others were refused.
TEST_F(ApplyTest, PageNamesThatCannotBeCanvasFilesAreSkippedAndLogged)
{
    project(R"({"pages":[{"name":"../../evil","html":"x"},{"name":"a/b","html":"x"},
        {"name":"ctl\u0001","html":"x"},{"name":"","html":"x"},{"name":"..","html":"x"},
        {"name":"Home","html":"first","pages":[{"name":"HOME","html":"clash"}]},
        {"name":"ok","html":"fine"},{"html":"no name"},{"name":7,"html":"x"}]})");
    route(AppController::ApplyProjectActionMessage, "");
    EXPECT_EQ(writtenPaths(),
              (std::vector<std::string> {canvas + "/home.html", canvas + "/ok.html"}));
    // Names equal but for case share a file: the later page does not silently replace it.
    EXPECT_EQ(TestEnvironment::readFile(canvas + "/home.html"), "clash");
    // Ten pages with two written leave eight skipped: five unusable names, the clash, the missing
    // name and the numeric one, with one entry for each.
    EXPECT_EQ(errors().size(), 8u);
    // Calling rfind with position 0 tests for a prefix. Each entry found must lie in the canvas
    // folder or be one of the folders leading to it, so a file that ended up elsewhere under the
    // work folder would fail here.
    for (const auto &entry : fs::recursive_directory_iterator(work))
        EXPECT_TRUE(entry.path().string().rfind(canvas, 0) == 0
                    || canvas.rfind(entry.path().string(), 0) == 0)
                << entry.path();
    EXPECT_EQ(callsExceptLog().back().type, WebBrowserController::RefreshWebBrowserMessage);
}

// If the file service gives no path, there is nowhere to put the page: the write is left out with
// one log entry, and the run still goes on to the refresh.
TEST_F(ApplyTest, UnknownWorkFolderWritesNothingButReloads)
{
    reply(MessageCodes::FileSystemController, FileSystemController::PathToMessage,
          [](const std::string &) { return std::string("{}"); });
    project(R"({"pages":[{"name":"Home","html":"x"}]})");
    route(AppController::ApplyProjectActionMessage, "");
    EXPECT_TRUE(writtenPaths().empty());
    EXPECT_EQ(errors().size(), 1u);
    EXPECT_EQ(callsExceptLog().back().type, WebBrowserController::RefreshWebBrowserMessage);
}
