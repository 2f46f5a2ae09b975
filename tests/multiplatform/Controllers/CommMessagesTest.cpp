// The progress texts (scripts, cursor, image names, speed base, end of the road) and their
// pacing. The pacing runs on a virtual clock: the test fires whichever timer is armed and
// advances the clock by its interval, so every time below is exact and nothing sleeps.
#include "AppController.h"
#include "CloudberthLoginController.h"
#include "CommMessagesController.h"
#include "CommMessagesDelegate.h"
#include "DialogTestSupport.h"
#include "FileSystemController.h"
#include "FileSystemLinuxController.h"
#include "LoggerController.h"
#include "MessageCodes.h"
#include "NetworkController.h"
#include "ProjectController.h"
#include "PublishController.h"
#include "ResourcesController.h"
#include "SmtpController.h"

#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Call = RecordingReceiver::Call;

// Goes through JsonHelper and not a parser of its own, so requests and answers are read by the
// program's own JSON code.
Json::Value json(const std::string &text)
{
    return JsonHelper::ReadStringToJson(text);
}

// The written text ends in a newline, which is why the expected literals below end in "\n" as
// well.
std::string text(const Json::Value &value)
{
    return JsonHelper::WriteJsonToString(value);
}

// A JSON null as answer, which start, success and stop give when they went through. It is not the
// same as the empty string, which a refused start returns.
const char kNull[] = "null\n";
// The same row serves two roads: the error end shown by message, and the wait for a result while
// the network is gone.
const char kProblem[] = "There has been a problem with the communication. Please try again.";

// Headlines and steps count alike. The run's total time divided by this sum gives the milliseconds
// per unit of weight, for example 15000 / 30 = 500.
double weightSum(const CommMessageScript &script)
{
    double sum = 0;
    for (const CommMessageEntry &entry : script) {
        sum += entry.headline.weight();
        for (const CommMessage &step : entry.steps)
            sum += step.weight();
    }
    return sum;
}

// The number of rows a full run prints: one for each headline plus one for each of its steps.
size_t textCount(const CommMessageScript &script)
{
    size_t count = 0;
    for (const CommMessageEntry &entry : script)
        count += 1 + entry.steps.size();
    return count;
}

// The progress-text controller with its pacing delegate among recording neighbours: the
// log-in state, the images in use, the project, the transfer dialog, the SMTP send and the
// network's liveness; the real file-system controller names the images.
struct World
{
    // The recorders get the dispatcher and their code in their own initialisers; the two real
    // controllers are attached here, after the replies are in place.
    World()
    {
        // The reply reads accountType when it is asked, not now, so a test can set the member
        // after construction and before the start. It captures this, so a World must stay where it
        // was built.
        login.replies[CloudberthLoginController::GetCloudberthTypeAccountMessage] =
                [this](const std::string &) { return "{\"type\":\"" + accountType + "\"}\n"; };
        // Built anew from images on each request, with the count always matching the list. The
        // paths go out in the order the test gave them, which the reversal test depends on.
        resources.replies[ResourcesController::GetResourcesInUseMessage] =
                [this](const std::string &) {
                    Json::Value answer(Json::objectValue);
                    answer["resourcesInUse"] = Json::Value(Json::arrayValue);
                    for (const std::string &image : images)
                        answer["resourcesInUse"].append(image);
                    answer["numberOfResourcesInUse"] = static_cast<int>(images.size());
                    answer["resourceSelector"] = "";
                    return text(answer);
                };
        // The email object and the server id 3 are what a send has to carry on; the
        // end-of-the-road test looks for both in the SMTP request.
        project.answer(ProjectController::GetProjectDataMessage,
                       "{\"email\":{\"to\":\"a@b.test\",\"type\":\"typed\"},"
                       "\"email_server\":{\"id\":3,\"server\":\"s\"},\"slug_id\":\"x\"}\n");
        // Without the trailing newline that text() would add, so a test can tell that a print
        // handed this very answer through.
        publish.answer(PublishController::RefreshUploadUIMessage, "{}");
        // Asked anew at each poll, so flipping connected between two ticks cuts or restores the
        // network in the middle of a wait.
        network.replies[NetworkController::IsConnectedMessage] = [this](const std::string &) {
            return connected ? std::string("{\"connected\":true}\n")
                             : std::string("{\"connected\":false}\n");
        };
        dispatcher.AttachReceiver(MessageCodes::FileSystemController, &files);
        dispatcher.AttachReceiver(MessageCodes::CommMessagesController, &controller);
    }

    // The body runs before any member is destroyed, so the dispatcher lets go of the controller
    // while both still exist.
    ~World() { dispatcher.DeAttachReceiver(MessageCodes::CommMessagesController); }

    std::string route(int type, const std::string &request = std::string())
    {
        return dispatcher.Ask(type, request);
    }

    // With need_success true the run waits after its last text until a result arrives; with false
    // it ends by itself one second after that text.
    std::string start(bool needSuccess)
    {
        Json::Value request(Json::objectValue);
        request["need_success"] = needSuccess;
        return route(CommMessagesController::StartCommunicationMessage, text(request));
    }

    // Leaves "force" out altogether unless it is wanted, so the tests also cover a result that
    // lacks the member. Such a result must lead to a send with force false.
    void succeed(int sequence, const std::string &html, bool withForce = false)
    {
        Json::Value result(Json::objectValue);
        result["sequence"] = sequence;
        result["path"] = "/tmp/x";
        result["html"] = html;
        if (withForce)
            result["force"] = true;
        EXPECT_EQ(route(CommMessagesController::SuccessCommunicationMessage, text(result)), kNull);
    }

    // Walks the current run to its end as the pacing would, without timers.
    void walk()
    {
        // The longest script used with this walk has 30 texts, so 200 rounds are reached only if
        // the cursor stops advancing or the end is never reported.
        for (int guard = 0; guard < 200; ++guard) {
            // The order matters: after a start the cursor stands before the first text, so it has
            // to move before anything is printed. The check for the last text comes after the
            // print, otherwise that text would be missing.
            route(CommMessagesController::GetNextCommMessageMessage);
            route(CommMessagesController::PrintCommMessageMessage);
            if (JsonHelper::getBool(json(route(CommMessagesController::IsLastCommMessageMessage)),
                                    "last_message"))
                return;
        }
        ADD_FAILURE() << "the script never ended";
    }

    // The rows written into the transfer dialog, in order.
    std::vector<std::string> rows() const
    {
        std::vector<std::string> found;
        for (const Call &call : calls) {
            // Finished and error messages go to the same receiver, so the type is checked too; of
            // the refreshes, only those with a notification count as rows.
            if (call.code == MessageCodes::PublishController
                && call.type == PublishController::RefreshUploadUIMessage) {
                const Json::Value progress = json(call.text);
                if (JsonHelper::has(progress, "notification"))
                    found.push_back(JsonHelper::getString(progress, "notification"));
            }
        }
        return found;
    }

    std::vector<Call> callsOf(int code) const { return messagesTo(calls, code); }

    // Compares the type only, whoever received it, and so relies on the counted message numbers
    // being distinct between the controllers.
    int count(int type) const
    {
        int n = 0;
        for (const Call &call : calls)
            n += call.type == type ? 1 : 0;
        return n;
    }

    // Declaration order is construction order: the dispatcher and the call list come first because
    // the members below take their addresses, and the delegate comes before the controller that is
    // given it. Destruction runs the other way round.
    DispatcherManager dispatcher;
    // One list shared by all recorders, so the order of calls to different receivers can be
    // checked, such as the project being asked before the SMTP send.
    std::vector<Call> calls;
    RecordingReceiver logger {&dispatcher, MessageCodes::LoggerController, &calls,
                              RecordingReceiver::Unanswered::Empty};
    RecordingReceiver login {&dispatcher, MessageCodes::CloudberthLoginController, &calls};
    RecordingReceiver resources {&dispatcher, MessageCodes::ResourcesController, &calls};
    RecordingReceiver project {&dispatcher, MessageCodes::ProjectController, &calls};
    RecordingReceiver publish {&dispatcher, MessageCodes::PublishController, &calls};
    RecordingReceiver smtp {&dispatcher, MessageCodes::SmtpController, &calls};
    RecordingReceiver network {&dispatcher, MessageCodes::NetworkController, &calls};
    FileSystemLinuxController files {&dispatcher};
    CommMessagesDelegate delegate {&dispatcher};
    CommMessagesController controller {&delegate, &dispatcher};
    // With "none" a start takes the logged-out script; the tests set "cloudberth" to get one of
    // the two logged-in scripts.
    std::string accountType = "none";
    std::vector<std::string> images;
    bool connected = true;
};

// Plays the clock for the delegate: fires the armed timer and advances by its interval.
// Exactly one timer is armed at a time while a run is active.
struct VirtualClock
{
    // Keeps a reference, so the World has to be declared before the clock and outlive it.
    explicit VirtualClock(World &w)
        : world(w)
    { }

    // False when no timer is armed.
    bool tick()
    {
        CommMessagesDelegate &d = world.delegate;
        // Counted before anything fires. Two armed timers would make the order of events
        // ambiguous, and the branches below would silently prefer the first.
        const int armed = (d.messageTimer()->isActive() ? 1 : 0)
                + (d.endWaitTimer()->isActive() ? 1 : 0) + (d.endTimer()->isActive() ? 1 : 0);
        EXPECT_LE(armed, 1);
        // Calls the test made since the last tick belong to the time before the clock moves. The
        // second stamp, after the slot has run, gives that slot's calls the new time.
        stamp();
        if (d.messageTimer()->isActive()) {
            // The interval is read before the slot runs, because printing a text may arm the timer
            // with another interval for the next one.
            now += d.messageTimer()->interval();
            d.printNextMessage();
        } else if (d.endWaitTimer()->isActive()) {
            now += d.endWaitTimer()->interval();
            d.waitForEndSignal();
        } else if (d.endTimer()->isActive()) {
            now += d.endTimer()->interval();
            d.endTimer()->stop(); // a single shot is spent once it fires
            d.successCommunication();
        } else {
            return false;
        }
        stamp();
        return true;
    }

    // Ticks until nothing is armed or until ms of virtual time have passed.
    void runFor(long ms)
    {
        // The limit is checked only before a tick, so the last one may carry the clock past it:
        // with 500 ms left, a 1000 ms timer still fires.
        const long until = now + ms;
        while (now < until && tick()) { }
    }

    // Gives every call not yet stamped the current virtual time.
    void stamp()
    {
        // A test may clear world.calls in between; cutting the list keeps it from growing longer
        // than the calls it runs parallel to.
        if (times.size() > world.calls.size())
            times.resize(world.calls.size());
        while (times.size() < world.calls.size())
            times.push_back(now);
    }

    // The virtual time of the n-th call of type (0-based); -1 when there is none.
    long timeOf(int type, int nth = 0)
    {
        // Calls made since the last tick have no time yet. Stamping first gives them one and keeps
        // times[i] within range.
        stamp();
        int seen = 0;
        for (size_t i = 0; i < world.calls.size(); ++i) {
            // The counter moves only on a matching type, since the right side of && is skipped
            // otherwise. With nth 2 the first two matches are passed over and the third is
            // returned.
            if (world.calls[i].type == type && seen++ == nth)
                return times[i];
        }
        return -1;
    }

    World &world;
    // Virtual milliseconds since the clock was made; only tick() moves it.
    long now = 0;
    // times[i] belongs to world.calls[i].
    std::vector<long> times;
};

} // namespace

// ---- Scripts ----

TEST(CommMessagesTest, StartUpBuildsTheThreeScriptsOnce)
{
    World world;
    EXPECT_EQ(world.route(CommMessagesController::InitCommunicationMessagesMessage), "");
    // Fatal checks, because the table below takes the addresses of these elements.
    ASSERT_EQ(world.controller.loggedInPool().size(), 2u);
    ASSERT_EQ(world.controller.loggedOutPool().size(), 1u);

    struct Expected
    {
        const CommMessageScript *script;
        double sum;
        size_t texts;
        const char *first;
        const char *last;
    };
    // The logged-in sums end in .25 because the image placeholder weighs 0.25: 28 other texts with
    // 28 units in all give 28.25 over 29 texts. The logged-out script has no such step, so there
    // 30 texts weigh 30.
    const Expected table[] = {
            {&world.controller.loggedInPool()[0], 28.25, 29, "Connecting to Brightfen",
             "Adding the final spices to the sauce..."},
            {&world.controller.loggedInPool()[1], 27.25, 28, "Connecting to Brightfen",
             "Finishing the brew..."},
            {&world.controller.loggedOutPool()[0], 30, 30, "Connecting to Brightfen",
             "Consider logging into your Brightfen account for fresh scripts"},
    };
    for (const Expected &row : table) {
        SCOPED_TRACE(row.last);
        EXPECT_DOUBLE_EQ(weightSum(*row.script), row.sum);
        EXPECT_EQ(textCount(*row.script), row.texts);
        EXPECT_EQ(row.script->front().headline.text(), row.first);
        // The last entry may have no steps, as with "Finishing the brew...", and then its headline
        // is the last text.
        const CommMessageEntry &lastEntry = row.script->back();
        EXPECT_EQ(lastEntry.steps.empty() ? lastEntry.headline.text()
                                          : lastEntry.steps.back().text(),
                  row.last);
    }
    // Copied as written, odd spelling and trailing blank included.
    EXPECT_EQ(world.controller.loggedOutPool()[0][1].steps[2].text(), "Loading local spcripts ");
    EXPECT_EQ(world.controller.loggedInPool()[0][4].steps[1].text(), "Battling Outlook");
    EXPECT_EQ(world.controller.loggedInPool()[0][4].steps[4].text(),
              "Fixing Eudora (and some others)");
    EXPECT_EQ(world.controller.loggedInPool()[1][4].steps[0].text(),
              "Finding fixes for The Outlooks");
    // The placeholder stays in the pool as it is; a start replaces it in the current script only.
    EXPECT_EQ(world.controller.loggedInPool()[0][3].steps[0].text(), "{{{Images}}}");
    EXPECT_DOUBLE_EQ(world.controller.loggedInPool()[0][3].steps[0].weight(), 0.25);
}

TEST(CommMessagesTest, LoggedOutRunPrintsEveryTextOnceHeadlinesPlainStepsIndented)
{
    World world;
    world.route(CommMessagesController::InitCommunicationMessagesMessage);
    EXPECT_EQ(world.start(false), kNull);
    // 15000 ms over 30 units of weight.
    EXPECT_EQ(world.delegate.messageTimer()->interval(), 500);
    world.walk();

    // Taken before the extra print at the end of the test, which would add another row.
    const std::vector<std::string> rows = world.rows();
    ASSERT_EQ(rows.size(), 30u);
    EXPECT_EQ(rows[0], "Connecting to Brightfen");
    // Four blanks in front mark a step; a headline such as rows[0] has none.
    EXPECT_EQ(rows[1], "    Not able to connect...");
    EXPECT_EQ(rows[2], "Scanning for changes");
    EXPECT_EQ(rows[4], "    Skipped: Marveling at latest BF Lab information");
    EXPECT_EQ(rows[29], "    Consider logging into your Brightfen account for fresh scripts");
    for (const Call &call : world.callsOf(MessageCodes::PublishController))
        EXPECT_EQ(JsonHelper::getString(json(call.text), "progress"),
                  "Communicating with your Brightfen account.");
    // Past the end the cursor stays on the last text.
    const Json::Value again = json(world.route(CommMessagesController::GetNextCommMessageMessage));
    // The cursor's answer carries the bare text. The indentation seen in rows[29] is added only
    // when the text is printed.
    EXPECT_EQ(JsonHelper::getString(again, "message"),
              "Consider logging into your Brightfen account for fresh scripts");
    EXPECT_TRUE(JsonHelper::getBool(
            json(world.route(CommMessagesController::IsLastCommMessageMessage)), "last_message"));
    // The answer of a print is the transfer dialog's.
    EXPECT_EQ(world.route(CommMessagesController::PrintCommMessageMessage), "{}");
}

TEST(CommMessagesTest, ImagesInUseBecomeStepsInReverseOrderOrTheEntryGoes)
{
    struct Case
    {
        std::vector<std::string> images;
        std::vector<std::string> steps; // under "Uploading images"; none: the entry is gone
    };
    // The directories are dropped and the order is turned round. Two images with the same file
    // name stay two steps, and without images the headline goes too, not only its step.
    const Case cases[] = {
            {{"images/a.png", "x/y/b.jpg", "c.gif"}, {"c.gif", "b.jpg", "a.png"}},
            {{"same/p.png", "other/p.png"}, {"p.png", "p.png"}},
            {{}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.images.size());
        // The draw is seeded with the time in seconds: either logged-in script may come.
        {
            World world;
            world.accountType = "cloudberth";
            world.images = c.images;
            world.route(CommMessagesController::InitCommunicationMessagesMessage);
            ASSERT_EQ(world.start(true), kNull);
            const CommMessageScript &script = world.controller.currentScript();
            // The two logged-in scripts are told apart by their closing headline, so the
            // comparison below uses the pool entry the draw really took.
            const int which = script.back().headline.text() == "Finishing the brew..." ? 1 : 0;
            const CommMessageScript &pooled = world.controller.loggedInPool()[which];

            auto images = std::find_if(script.begin(), script.end(), [](const auto &entry) {
                return entry.headline.text() == "Uploading images";
            });
            if (c.steps.empty()) {
                EXPECT_EQ(images, script.end());
                // Only the image entry may be missing; the rest of the script has to be complete.
                EXPECT_EQ(script.size(), pooled.size() - 1);
            } else {
                ASSERT_NE(images, script.end());
                std::vector<std::string> names;
                for (const CommMessage &step : images->steps) {
                    names.push_back(step.text());
                    EXPECT_DOUBLE_EQ(step.weight(), 0.25);
                }
                EXPECT_EQ(names, c.steps);
            }
            // The placeholder's 0.25 goes, each image adds 0.25, and without images the headline's
            // 1.0 goes as well. For the first script, three images give 28.25 - 0.25 + 0.75 =
            // 28.75, and none give 28.25 - 0.25 - 1 = 27.
            const double sum = weightSum(pooled) - 0.25 - (c.steps.empty() ? 1.0 : 0.0)
                    + 0.25 * c.steps.size();
            EXPECT_DOUBLE_EQ(weightSum(script), sum);
            // The cast cuts off the fraction: 10000 / 28.75 is 347.8, so the timer is set to 347
            // ms.
            EXPECT_EQ(world.delegate.messageTimer()->interval(), static_cast<int>(10000.0 / sum));
            // The pools themselves never change.
            EXPECT_EQ(pooled[3].steps[0].text(), "{{{Images}}}");
        }
    }
}

TEST(CommMessagesTest, StartWithoutNeedSuccessIsReportedAndStartsNothing)
{
    World world;
    world.route(CommMessagesController::InitCommunicationMessagesMessage);
    // The refusal shows in the empty answer, where an accepted start gives a JSON null.
    EXPECT_EQ(world.route(CommMessagesController::StartCommunicationMessage, "{}"), "");
    EXPECT_FALSE(world.delegate.messageTimer()->isActive());
    // Comparing the whole list also proves that nothing else was logged.
    EXPECT_EQ(world.logger.messages(),
              std::vector<std::string> {"Missing param \"need_success\" on StartCommunication"});
}

TEST(CommMessagesTest, StartBeforeTheStartUpMessageStillHasScripts)
{
    World world;
    // No start-up message was sent, so the start itself has to see to it that the pools are
    // filled, the logged-in ones included.
    EXPECT_EQ(world.start(false), kNull);
    EXPECT_EQ(world.controller.loggedOutPool().size(), 1u);
    EXPECT_EQ(textCount(world.controller.currentScript()), 30u);
    EXPECT_EQ(world.controller.loggedInPool().size(), 2u);
}

TEST(CommMessagesTest, EndOfTheRoadFollowsTheStoredResult)
{
    const std::string html = "<html><body>Hello</body></html>";
    struct Case
    {
        const char *name;
        int sequence; // 0: no stored result at all
        std::string html;
        bool force;
        bool exported; // 23105 {"success": true}
        bool sent; // 10100 then 38102
    };
    // Only the export number leads to the finished message; other numbers, even an arbitrary one
    // like 4711, lead to a send. Empty HTML stops both, and force does not change that.
    const Case cases[] = {
            {"export", AppController::ExportAsEmailActionMessage, html, false, true, false},
            {"send", AppController::SendEmailActionMessage, html, false, false, true},
            {"send forced", AppController::SendEmailActionMessage, html, true, false, true},
            {"other number", 4711, html, false, false, true},
            {"export without html", AppController::ExportAsEmailActionMessage, "", false, false,
             false},
            {"send without html", AppController::SendEmailActionMessage, "", true, false, false},
            {"nothing stored", 0, "", false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        World world;
        if (c.sequence != 0)
            world.succeed(c.sequence, c.html, c.force);
        // Drops the calls made while storing the result, so the indexes below count from the end
        // of the road.
        world.calls.clear();
        EXPECT_EQ(world.route(CommMessagesController::ShowEndSuccessMessage), "");

        EXPECT_EQ(world.count(PublishController::FinishedProgressUIMessage), c.exported ? 1 : 0);
        if (c.exported) {
            EXPECT_EQ(world.publish.requests(PublishController::FinishedProgressUIMessage).back(),
                      "{\"success\":true}\n");
        }
        EXPECT_EQ(world.count(SmtpController::DoSendEmailMessage), c.sent ? 1 : 0);
        if (c.sent) {
            const std::vector<Call> order = world.calls;
            // Exactly two calls: the project is read first because the send request carries its
            // e-mail and server data.
            ASSERT_EQ(order.size(), 2u);
            EXPECT_EQ(order[0].type, ProjectController::GetProjectDataMessage);
            const Json::Value send = json(order[1].text);
            EXPECT_EQ(JsonHelper::getString(send, "html"), c.html);
            // The fallback is the opposite of the expected value, so a request without "force"
            // fails here instead of passing by default.
            EXPECT_EQ(JsonHelper::getBool(send, "force", !c.force), c.force);
            EXPECT_EQ(text(JsonHelper::getMember(send, "email")),
                      "{\"to\":\"a@b.test\",\"type\":\"typed\"}\n");
            EXPECT_EQ(JsonHelper::getInt(JsonHelper::getObject(send, "email_server"), "id"), 3);
        }
        if (!c.exported && !c.sent) {
            // An empty e-mail is neither announced nor sent: the dialog shows the failure.
            ASSERT_EQ(world.callsOf(MessageCodes::PublishController).size(), 2u);
            // The text row comes first and the error state second, so the dialog already holds the
            // reason when it switches to the failure.
            EXPECT_EQ(world.calls[0].text,
                      "{\"notification\":\"The email HTML could not be written.\","
                      "\"progress\":\"Error while exporting the email.\"}\n");
            EXPECT_EQ(world.calls[1].type, PublishController::ErrorUploadUIMessage);
        }
    }
}

TEST(CommMessagesTest, ARunNeverEndsWithAnEarlierRunsEmail)
{
    World world;
    world.route(CommMessagesController::InitCommunicationMessagesMessage);
    world.start(false);
    // Stored with force, so a leftover would go out again at the next end without any question of
    // an earlier sending.
    world.succeed(AppController::SendEmailActionMessage, "<p>last week's campaign</p>", true);
    world.route(CommMessagesController::ShowEndSuccessMessage);
    EXPECT_EQ(world.count(SmtpController::DoSendEmailMessage), 1);

    // The next run ends before its own result arrived: nothing is sent again.
    world.start(false);
    // No result belongs to this run, so the end takes the failure branch: the send count stays at
    // 1 and one error is shown.
    world.route(CommMessagesController::ShowEndSuccessMessage);
    EXPECT_EQ(world.count(SmtpController::DoSendEmailMessage), 1);
    EXPECT_EQ(world.count(PublishController::ErrorUploadUIMessage), 1);
}

TEST(CommMessagesTest, EndErrorWritesTheCommunicationProblemRow)
{
    World world;
    EXPECT_EQ(world.route(CommMessagesController::ShowEndErrorMessage), "");
    EXPECT_EQ(world.rows(), std::vector<std::string> {kProblem});
    // Stopping is accepted even though no run was ever started.
    EXPECT_EQ(world.route(CommMessagesController::StopCommunicationMessage), kNull);
}

// ---- Pacing ----

TEST(CommMessagesPacingTest, RunWithoutJobShowsTextsEvery500msAndEndsOneSecondAfterTheLast)
{
    World world;
    world.route(CommMessagesController::InitCommunicationMessagesMessage);
    VirtualClock clock(world);
    world.start(false);
    // A run without a job does not wait for this result, but its end still takes the HTML from it;
    // without it the road would end in the error.
    world.succeed(AppController::ExportAsEmailActionMessage, "<p>e-mail</p>");
    world.connected = false; // never asked on this road
    // Only an upper bound: the loop stops as soon as nothing is armed, here at 16000 ms.
    clock.runFor(60000);

    const std::vector<std::string> rows = world.rows();
    ASSERT_EQ(rows.size(), 30u);
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(clock.timeOf(PublishController::RefreshUploadUIMessage, i), 500 * (i + 1));
    // The thirtieth text comes at 30 * 500 = 15000 ms, and the end timer adds its 1000.
    EXPECT_EQ(clock.timeOf(PublishController::FinishedProgressUIMessage), 16000);
    EXPECT_EQ(world.count(PublishController::FinishedProgressUIMessage), 1);
    EXPECT_EQ(world.count(NetworkController::IsConnectedMessage), 0);
    EXPECT_FALSE(clock.tick());
}

TEST(CommMessagesPacingTest, WeightsSetEachTextsTimeOnScreen)
{
    World world;
    world.accountType = "cloudberth";
    // Four steps of weight 0.25 each, so the intervals within the run really differ.
    world.images = {"a.png", "b.png", "c.png", "d.png"};
    world.route(CommMessagesController::InitCommunicationMessagesMessage);
    VirtualClock clock(world);
    world.start(true);
    const CommMessageScript script = world.controller.currentScript();
    // Kept as a fraction, because each interval is cut only after the multiplication. With a sum
    // of 29 the base is 344.83: a text of weight 1 stays 344 ms and an image 86 ms.
    const double base = 10000.0 / weightSum(script);
    EXPECT_EQ(world.delegate.messageTimer()->interval(), static_cast<int>(base));

    // Each text comes its predecessor's weight times the base (truncated) after it.
    std::vector<double> weights;
    for (const CommMessageEntry &entry : script) {
        weights.push_back(entry.headline.weight());
        for (const CommMessage &step : entry.steps)
            weights.push_back(step.weight());
    }
    clock.runFor(20000);
    // The first text has no predecessor, so it comes after one plain base interval whatever its
    // own weight.
    long expected = static_cast<int>(base);
    for (size_t i = 0; i < weights.size(); ++i) {
        EXPECT_EQ(clock.timeOf(PublishController::RefreshUploadUIMessage, static_cast<int>(i)),
                  expected);
        // Cut for each text separately, so the lost fractions add up; cutting the total once would
        // give later times.
        expected += static_cast<int>(base * weights[i]);
    }
}

TEST(CommMessagesPacingTest, SuccessDuringTheTextsEndsOnTheFirstWaitTick)
{
    World world;
    world.accountType = "cloudberth";
    world.route(CommMessagesController::InitCommunicationMessagesMessage);
    VirtualClock clock(world);
    world.start(true);
    clock.tick();
    clock.tick();
    // Arrives after two texts. The remaining ones are still shown, and the result is acted on only
    // once the wait begins.
    world.succeed(AppController::SendEmailActionMessage, "<p>campaign</p>");
    clock.runFor(60000);

    const int texts = static_cast<int>(textCount(world.controller.currentScript()));
    const long last = clock.timeOf(PublishController::RefreshUploadUIMessage, texts - 1);
    // Cutting loses less than 1 ms per text, so the last one comes a little before 10000: for
    // example 27 texts at 370 ms end at 9990.
    EXPECT_GT(last, 9900);
    EXPECT_LE(last, 10000);
    EXPECT_EQ(clock.timeOf(SmtpController::DoSendEmailMessage), last + 1000);
    EXPECT_EQ(world.count(SmtpController::DoSendEmailMessage), 1);
    // The wait looks for the success before it asks the network, so a result already there ends
    // the road without a poll.
    EXPECT_EQ(world.count(NetworkController::IsConnectedMessage), 0);
    EXPECT_FALSE(clock.tick());
}

TEST(CommMessagesPacingTest, WaitingPollsTheNetworkAndReportsALostConnectionFromTheNextTick)
{
    World world;
    world.accountType = "cloudberth";
    world.route(CommMessagesController::InitCommunicationMessagesMessage);
    VirtualClock clock(world);
    world.start(true);
    // Plays the texts until the wait begins. The fatal check ends the loop if no timer is armed,
    // which would otherwise spin for ever.
    while (!world.delegate.endWaitTimer()->isActive())
        ASSERT_TRUE(clock.tick());
    const size_t texts = world.rows().size();

    // Alive: ticks show nothing.
    for (int i = 0; i < 3; ++i)
        clock.tick();
    EXPECT_EQ(world.rows().size(), texts);
    EXPECT_EQ(world.count(NetworkController::IsConnectedMessage), 3);

    // Lost: the first tick only notices, each later one adds a row and asks again.
    world.connected = false;
    clock.tick();
    EXPECT_EQ(world.rows().size(), texts);
    clock.tick();
    clock.tick();
    std::vector<std::string> rows = world.rows();
    // A tick reports what the tick before it found and then asks again. Three ticks offline
    // therefore make two rows, while the polls rise from 3 to 6.
    ASSERT_EQ(rows.size(), texts + 2);
    EXPECT_EQ(rows.back(), kProblem);
    EXPECT_EQ(world.count(NetworkController::IsConnectedMessage), 6);

    // The success that still arrives ends the road on the next tick.
    world.succeed(AppController::ExportAsEmailActionMessage, "<p>late</p>");
    // The success outranks the lost connection, which is still in force here: the road ends
    // instead of adding a third problem row.
    clock.tick();
    EXPECT_EQ(world.count(PublishController::FinishedProgressUIMessage), 1);
    EXPECT_FALSE(clock.tick());
}

TEST(CommMessagesPacingTest, StopLeavesNothingArmedNotEvenTheEndOfARunWithoutJob)
{
    // The two cases stop different timers: the one that paces the texts, and the single shot that
    // would end the run a second later.
    for (const bool duringTexts : {true, false}) {
        SCOPED_TRACE(duringTexts ? "during the texts" : "after the last text");
        World world;
        world.route(CommMessagesController::InitCommunicationMessagesMessage);
        VirtualClock clock(world);
        world.start(false);
        world.succeed(AppController::ExportAsEmailActionMessage, "<p>e-mail</p>");
        if (duringTexts) {
            clock.tick();
        } else {
            while (!world.delegate.endTimer()->isActive())
                ASSERT_TRUE(clock.tick());
        }
        // Cancel: nothing may end the road afterwards.
        EXPECT_EQ(world.route(CommMessagesController::StopCommunicationMessage), kNull);
        // False means that none of the three timers is armed, so the stored result can no longer
        // be exported or sent.
        EXPECT_FALSE(clock.tick());
        EXPECT_EQ(world.count(PublishController::FinishedProgressUIMessage), 0);
        EXPECT_EQ(world.count(SmtpController::DoSendEmailMessage), 0);
    }
}

TEST(CommMessagesPacingTest, ANewStartClearsTheEarlierRunsWaitAndFlags)
{
    World world;
    world.route(CommMessagesController::InitCommunicationMessagesMessage);
    VirtualClock clock(world);
    world.start(true);
    world.connected = false;
    while (!world.delegate.endWaitTimer()->isActive())
        ASSERT_TRUE(clock.tick());
    clock.tick(); // connection lost noticed
    // Stored while the old run is waiting and not yet acted on, so the new start meets both a
    // pending success and a noticed loss.
    world.succeed(AppController::ExportAsEmailActionMessage, "<p>old</p>");

    world.connected = true;
    // From here on the counts and rows cover the second run only.
    world.calls.clear();
    world.start(true);
    EXPECT_TRUE(world.delegate.messageTimer()->isActive());
    EXPECT_FALSE(world.delegate.endWaitTimer()->isActive());
    // Neither the old success nor the old lost connection carries over.
    while (!world.delegate.endWaitTimer()->isActive())
        ASSERT_TRUE(clock.tick());
    // A leftover success would end the road on the first of these ticks, and a leftover loss would
    // add its problem row there.
    clock.tick();
    clock.tick();
    EXPECT_EQ(world.count(PublishController::FinishedProgressUIMessage), 0);
    const std::vector<std::string> rows = world.rows();
    EXPECT_EQ(std::count(rows.begin(), rows.end(), kProblem), 0);
}

TEST(CommMessagesPacingTest, RealTimersRunTheRoadToItsEnd)
{
    World world;
    world.route(CommMessagesController::InitCommunicationMessagesMessage);
    // This start chooses the script. The direct call below replaces its 500 ms pacing with 1 ms,
    // so the thirty texts pass quickly and the closing second takes most of the time.
    world.start(false);
    world.succeed(AppController::ExportAsEmailActionMessage, "<p>e-mail</p>");
    // The same run, one millisecond per unit of weight.
    world.delegate.startProcess(false, 1.0);
    EXPECT_TRUE(waitFor([&] { return world.count(PublishController::FinishedProgressUIMessage); },
                        10000));
    // Exactly one row for each text shows that the second start of the pacing neither skipped nor
    // repeated any.
    EXPECT_EQ(world.rows().size(), 30u);
}
