#include "FtpWorkerEngine.h"
#include "JsonHelper.h"
#include "StandIn.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>
#include <thread>

namespace {
// The credentials go in with the fault because the behaviour is handed over as one object. No
// caller here passes times, so a fault hits one answer;
// AfterARefusedPageOrCloseTheNextRunCompletes depends on that, since its second run sends the same
// message and must succeed.
Json::Value Fault(const char *messageId, const char *kind, int times = 1)
{
    Json::Value behaviour;
    behaviour["user"] = kTestUser;
    behaviour["password"] = kTestPassword;
    behaviour["faults"][messageId]["kind"] = kind;
    behaviour["faults"][messageId]["times"] = times;
    return behaviour;
}

// A run uploading one file, written in a new temporary folder, to /s1/campaign.
SSyncData OneFileUpload(const char *prefix, const std::string &name, const std::string &content)
{
    std::string dir = TestEnvironment::makeTempDir(prefix);
    TestEnvironment::writeFile(dir + "/" + name, content);
    SSyncData run;
    run.mode = 3;
    run.fullPath = true;
    // The list is tab separated, and the tab after the name ends its single entry.
    run.listText = wxString::FromUTF8(dir + "/" + name + "\t");
    run.targetPath = "/s1/campaign";
    return run;
}

// Any answer to the connect request: reported, never a crash, never a connection.
TEST(FaultTest, BadConnectAnswersAreReportedAndTheSessionDoesNotOpen)
{
    // One bad answer, the output code it must lead to and how the reported text must begin.
    struct Case
    {
        const char *kind;
        int code;
        const char *text; // start of the reported text; "%J" stands for "[<job>] "
    } cases[] = {{"html", R2A_DIALOG_ENDED, "<html>"},
                 {"doctype", R2A_DIALOG_ENDED, "<!DOCTYPE"},
                 {"empty", R2A_OUT_ERROR, "%JMessage could not be parsed because it is empty."},
                 {"emptyobject", R2A_OUT_ERROR, "%JMessage could not be parsed: "},
                 {"plaintext", R2A_OUT_ERROR, "%JMessage could not be parsed: "},
                 {"text500", R2A_OUT_ERROR, "HTTP 500\ninternal trouble"},
                 {"nosession", R2A_OUT_ERROR,
                  "The message does not contain all expected common fields."},
                 {"fail", R2A_OUT_ERROR, "401 - first problem\n17 - second problem"},
                 {"missing_actions", R2A_OUT_ERROR, "Missing \"actions\" field."}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        // A new peer and client for each case keep the recorder empty at the start, so index 0
        // below is this case's first event.
        StandIn peer;
        ASSERT_TRUE(peer.start());
        peer.setBehaviour(Fault("100", c.kind));
        ConnectedClient client(peer);
        // Connect returns a job number even though the answer will be bad; the failure arrives
        // later through the recorder. The number is kept because some reports start with it.
        int job = client.client.Connect(wxString::FromUTF8(peer.base()), kTestUser, kTestPassword,
                                        "basic", 1);
        ASSERT_GT(job, 0);
        ASSERT_TRUE(client.recorder.WaitFor("output", c.code)) << client.recorder.AllText();
        std::string expected = c.text;
        // rfind from position 0 tests for a prefix. With job 1, "%JMessage" becomes "[1] Message",
        // as substr(2) drops the two marker characters.
        if (expected.rfind("%J", 0) == 0)
            expected = "[" + std::to_string(job) + "] " + expected.substr(2);
        std::string text = client.recorder.Of("output", c.code)[0].text;
        // Compares the beginning alone, so a case need not spell out the details that follow, such
        // as the rest of a page.
        EXPECT_EQ(text.substr(0, expected.size()), expected) << text;
        // A page in place of an answer also ends the dialog, so a finished event with its own
        // introductory line is due besides the output.
        if (c.code == R2A_DIALOG_ENDED) {
            ASSERT_TRUE(client.recorder.WaitFor("finished", R2A_DIALOG_ENDED));
            EXPECT_EQ(client.recorder.Of("finished", R2A_DIALOG_ENDED)[0].text.rfind(
                              "Server could not continue dialog, it sends: \n", 0),
                      0u);
        }
        EXPECT_TRUE(client.recorder.Of("connect", 0).empty());
        EXPECT_FALSE(client.client.IsConnected());
    }
}

// The fault hits 200000, the message carrying a manifest page, so the run fails before its file
// may be sent and no PUT is expected. Message 400000 is the close.
TEST(FaultTest, AFailedManifestPageClosesTheTransaction)
{
    for (const char *kind : {"fail", "fail135", "html", "text500"}) {
        SCOPED_TRACE(kind);
        StandIn peer;
        ASSERT_TRUE(peer.start());
        peer.setBehaviour(Fault("200000", kind));
        ConnectedClient c(peer);
        ASSERT_TRUE(c.Connect());
        SSyncData run = OneFileUpload("mf", "a.png", "a");
        // StartSync takes the run by pointer, so a copy of the list is kept for the second start.
        const wxString list = run.listText;
        ASSERT_GT(c.client.StartSync(&run), 0);
        // An HTML page abandons the run (finished 5); the others close it (finished 1).
        int end = std::string(kind) == "html" ? R2A_DIALOG_ENDED : R2A_TRANSACTION_CLOSED;
        ASSERT_TRUE(c.recorder.WaitFor("finished", end)) << c.recorder.AllText();
        EXPECT_TRUE(peer.puts().empty());
        // The output code follows the way the run ended: 5 when it was abandoned, 4 when it was
        // closed.
        EXPECT_FALSE(c.recorder.Of("output", end == R2A_DIALOG_ENDED ? 5 : 4).empty());
        // A refused page that was handled still opened the transaction: code 0 first.
        if (std::string(kind) == "fail")
            EXPECT_EQ(c.recorder.Of("transaction", R2A_OK).size(), 1u) << c.recorder.AllText();
        if (std::string(kind) != "html") {
            // There must be exactly one close, and its reason 3 sets a failed run apart from a
            // stopped one, which StopEndsTheRunWithAClose expects to carry 2.
            std::vector<Json::Value> closes = peer.messages(400000);
            ASSERT_EQ(closes.size(), 1u);
            EXPECT_EQ(closes[0]["message"]["reason_code"].asInt(), 3);
        }
        // The client can run again.
        run.listText = list;
        // This rules out one refusal, that of a run still in progress. The second run is not
        // waited for.
        EXPECT_NE(c.client.StartSync(&run), R2A_ERR_RUN_IN_PROGRESS);
    }
}

// A refused manifest page followed by the task's stop (as a failed task's cancel does), or a
// refused close: the client returns to ready and the next run uploads its file.
TEST(FaultTest, AfterARefusedPageOrCloseTheNextRunCompletes)
{
    // The first value refuses the manifest page, the second the close at the other end of the run.
    for (const char *messageId : {"200000", "400000"}) {
        SCOPED_TRACE(messageId);
        StandIn peer;
        ASSERT_TRUE(peer.start());
        peer.setBehaviour(Fault(messageId, "fail"));
        ConnectedClient c(peer);
        ASSERT_TRUE(c.Connect());
        SSyncData run = OneFileUpload("again", "a.png", "a");
        run.taskId = 21;
        const wxString list = run.listText;
        ASSERT_GT(c.client.StartSync(&run), 0);
        ASSERT_TRUE(c.recorder.WaitFor("output", R2A_OUT_ERROR)) << c.recorder.AllText();
        // The id must be that of the run, 21. The result is not checked, because the run may
        // already be ending by itself when the stop comes.
        c.client.StopCurrentSync(true, 21);
        ASSERT_TRUE(c.recorder.WaitUntil([&] { return c.client.GetState() == R2A_STATE_READY; }))
                << c.recorder.AllText();
        // Counted once the client is ready, so that an event left by the first run cannot pass for
        // the end of the second: with one recorded here, the wait below needs two.
        size_t closed = c.recorder.Of("finished", R2A_TRANSACTION_CLOSED).size();
        run.listText = list;
        run.taskId = 22;
        ASSERT_GE(c.client.StartSync(&run), 0);
        ASSERT_TRUE(c.recorder.WaitUntil([&] {
            return c.recorder.Of("finished", R2A_TRANSACTION_CLOSED).size() > closed;
        })) << c.recorder.AllText();
        // When the close was the refused message, the first run may have uploaded too, so the
        // newest PUT is the one to look at.
        ASSERT_FALSE(peer.puts().empty());
        EXPECT_TRUE(peer.puts().back()["matches"].asBool());
        EXPECT_EQ(c.client.GetState(), R2A_STATE_READY);
    }
}

TEST(FaultTest, StopEndsTheRunWithAClose)
{
    StandIn peer;
    ASSERT_TRUE(peer.start());
    Json::Value behaviour = Fault("200000", "stall");
    // The delayed answer keeps the run in its opening state while both stops below are made.
    behaviour["faults"]["200000"]["seconds"] = 3;
    peer.setBehaviour(behaviour);
    ConnectedClient c(peer);
    ASSERT_TRUE(c.Connect());
    SSyncData run = OneFileUpload("stop", "a.png", "a");
    run.taskId = 12;
    ASSERT_GT(c.client.StartSync(&run), 0);
    // A stop for another task returns 0 just like the matching one, so the state has to show that
    // run 12 was left alone.
    EXPECT_EQ(c.client.StopCurrentSync(false, 99), 0);
    EXPECT_EQ(c.client.GetState(), R2A_STATE_OPENING);
    EXPECT_EQ(c.client.StopCurrentSync(false, 12), 0);
    ASSERT_TRUE(c.recorder.WaitFor("finished", R2A_TRANSACTION_CLOSED, 30)) << c.recorder.AllText();
    std::vector<Json::Value> closes = peer.messages(400000);
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_EQ(closes[0]["message"]["reason_code"].asInt(), 2);
    EXPECT_EQ(c.client.GetState(), R2A_STATE_READY);
}

TEST(FaultTest, AStalledUploadTimesOutOnceAndTheNextRunClosesTheOldTransaction)
{
    StandIn peer;
    ASSERT_TRUE(peer.start());
    Json::Value behaviour;
    behaviour["user"] = kTestUser;
    behaviour["password"] = kTestPassword;
    // Upload faults are keyed by file name, not by message id; this one leaves the PUT for
    // slow.png hanging.
    behaviour["put_faults"]["slow.png"] = "stall";
    peer.setBehaviour(behaviour);
    ConnectedClient c(peer);
    ASSERT_TRUE(c.Connect());
    SSyncData run = OneFileUpload("stall", "slow.png", "slow");
    ASSERT_GT(c.client.StartSync(&run), 0);
    // The client gives up after 15 seconds of silence, and 40 leaves room for the steps before it.
    ASSERT_TRUE(c.recorder.WaitFor("finished", R2A_TIMEOUT, 40)) << c.recorder.AllText();
    EXPECT_EQ(c.recorder.Of("finished", R2A_TIMEOUT)[0].text,
              "Communication timeout, no network activity seen for 15 seconds.");
    ASSERT_TRUE(c.recorder.WaitUntil([&] { return c.client.GetState() == R2A_STATE_READY; }));
    // A repeated timeout would come after the client is ready, so the test lingers before it
    // counts the events.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_EQ(c.recorder.Of("finished", R2A_TIMEOUT).size(), 1u);

    // An empty object takes the fault away, so the same file can be uploaded on the second
    // attempt.
    behaviour["put_faults"] = Json::Value(Json::objectValue);
    peer.setBehaviour(behaviour);
    ASSERT_GT(c.client.StartSync(&run), 0);
    ASSERT_TRUE(c.recorder.WaitFor("finished", R2A_TRANSACTION_CLOSED, 30)) << c.recorder.AllText();
    std::vector<Json::Value> requests = peer.requests();
    // Positions in the peer's log, -1 until found. If the log reads connect, page, close, page,
    // firstClose is 2 and secondPage 3.
    int firstClose = -1, secondPage = -1, pages = 0;
    for (size_t i = 0; i < requests.size(); ++i) {
        const Json::Value &message = requests[i]["message"];
        // The log also has entries without a message object, which have no id to compare.
        if (!message.isObject())
            continue;
        int id = message["message_id"].asInt();
        if (id == 400000 && firstClose < 0)
            firstClose = (int)i;
        // The && counts a page just when the id matches, so pages reaches 2 at the first page of
        // the second run.
        if (id == 200000 && ++pages == 2)
            secondPage = (int)i;
    }
    EXPECT_GE(firstClose, 0);
    // This also fails if no second page was sent: secondPage is then still -1, below any position
    // found.
    EXPECT_LT(firstClose, secondPage);
}
} // namespace
