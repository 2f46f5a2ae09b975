#include "FtpWorkerEngine.h"
#include "JsonHelper.h"
#include "StandIn.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>
#include <wx/log.h>

namespace {
// The lines the client wrote through the wx log while it is installed.
class WxLogCapture : public wxLog
{
public:
    // SetActiveTarget hands back the previous target without deleting it, and the destructor
    // reinstates it. Captures must therefore end in the reverse order of their creation.
    WxLogCapture() { m_previous = wxLog::SetActiveTarget(this); }
    ~WxLogCapture() override { wxLog::SetActiveTarget(m_previous); }
    std::string Text()
    {
        // Messages logged on other threads stay buffered until the main thread flushes. The flush
        // must come before the lock, because it can call DoLogText, which takes the same
        // non-recursive mutex.
        wxLog::FlushActive();
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_text;
    }

protected:
    void DoLogText(const wxString &msg) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_text += std::string(msg.utf8_str()) + "\n";
    }

private:
    wxLog *m_previous = nullptr;
    std::mutex m_mutex;
    std::string m_text;
};

// Computes the expected header with the shell's base64, so the client's own encoder isn't checked
// against itself. printf adds no newline and -w0 prevents line wrapping; either would change the
// result. The arguments must not contain a single quote, since they're placed inside one.
std::string BasicOf(const std::string &user, const std::string &password)
{
    std::string plain = user + ":" + password;
    return "Basic " + TestEnvironment::capture("printf '%s' '" + plain + "' | base64 -w0");
}

void ExpectNoSecret(const std::string &text, const std::string &secret)
{
    EXPECT_EQ(text.find(secret), std::string::npos) << text;
}

class SessionTest : public ::testing::TestWithParam<bool>
{
};

TEST_P(SessionTest, SessionOpensAndListsAccounts)
{
    bool tls = GetParam();
    StandIn peer;
    ASSERT_TRUE(peer.start(tls));
    Json::Value behaviour;
    behaviour["user"] = kTestUser;
    behaviour["password"] = kTestPassword;
    peer.setBehaviour(behaviour);
    WxLogCapture log;
    ConnectedClient c(peer);
    ASSERT_TRUE(c.Connect()) << c.recorder.AllText();
    EXPECT_TRUE(c.client.IsConnected());
    EXPECT_EQ(c.client.GetState(), R2A_STATE_READY);
    // Index 0 exists because Connect() returned true only after a "connect" call with code 0 was
    // recorded.
    Json::Value result = JsonHelper::ReadStringToJson(c.recorder.Of("connect", 0)[0].text);
    EXPECT_EQ(result["cloudberth_accounts"][0]["slug"].asString(), "s1");

    std::vector<Json::Value> requests = peer.requests();
    // Exactly two requests make up the session: message 100 without a session id, then the account
    // request that carries the id "S-1".
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0]["path"].asString(), "/index.json/");
    EXPECT_EQ(requests[0]["message"]["message_id"].asInt(), 100);
    EXPECT_FALSE(requests[0]["message"].isMember("session_id"));
    EXPECT_EQ(requests[1]["path"].asString(), "/user.json/");
    EXPECT_EQ(requests[1]["message"]["session_id"].asString(), "S-1");
    for (const Json::Value &request : requests) {
        EXPECT_EQ(request["authorization"].asString(), BasicOf(kTestUser, kTestPassword));
        EXPECT_EQ(request["user_agent"].asString(), "Brightfen-PWR/1.0");
        EXPECT_EQ(request["content_type"].asString(), "application/x-www-form-urlencoded");
        EXPECT_EQ(request["message"]["application_id"].asString(), "PWR");
    }
    SAccountData account;
    ASSERT_TRUE(c.client.GetAccountData(5, &account));
    EXPECT_EQ(account.apiUrl, peer.base() + "/api");

    // A later account request goes to the service address; its answer reaches the status
    // callback in state 3.
    ASSERT_GT(c.client.GetAccountInfo(9), 0);
    ASSERT_TRUE(c.recorder.WaitFor("status", R2A_STATE_READY));
    EXPECT_EQ(peer.requests().back()["path"].asString(), "/user.json/");

    // The password is searched for as typed and in its percent-encoded form, where "@" becomes
    // "%40", so a logged form body would be noticed too.
    std::string all = c.recorder.AllText() + log.Text();
    ExpectNoSecret(all, kTestPassword);
    ExpectNoSecret(all, "p%40ss");
}

INSTANTIATE_TEST_SUITE_P(HttpsAndLoopbackHttp, SessionTest, ::testing::Values(true, false));

TEST(SessionAccountTest, ANewAccountIsCreatedWithoutUserAndItsPasswordIsNeverTraced)
{
    StandIn peer;
    ASSERT_TRUE(peer.start());
    WxLogCapture log;
    ConnectedClient c(peer);
    // Calls the client directly with an empty user and password, because
    // ConnectedClient::Connect() would pass the test user.
    ASSERT_GT(c.client.Connect(wxString::FromUTF8(peer.base()), "", "", "basic", 1), 0);
    ASSERT_TRUE(c.recorder.WaitFor("connect", 0)) << c.recorder.AllText();
    std::vector<Json::Value> requests = peer.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0]["message"]["message_id"].asInt(), 100);
    EXPECT_TRUE(requests[0]["authorization"].isNull());
    EXPECT_EQ(requests[1]["message"]["message_id"].asInt(), 500000);
    EXPECT_EQ(requests[1]["message"]["client_version"].asInt(), 1);
    EXPECT_EQ(requests[2]["message"]["message_id"].asInt(), 100000);
    EXPECT_EQ(requests[2]["authorization"].asString(), BasicOf("new@example.com", "n3w:p@ss/wd"));
    // The connect answer's empty result, then the new account's user (never its password).
    auto status = c.recorder.Of("status", R2A_STATE_CONNECTING);
    ASSERT_EQ(status.size(), 2u);
    EXPECT_EQ(status[0].text, "");
    EXPECT_EQ(status[1].text, "user_account\tnew@example.com");
    std::string traces;
    for (const auto &call : c.recorder.Of("output"))
        traces += call.text + "\n";
    ExpectNoSecret(c.recorder.AllText() + log.Text(), "n3w:p@ss/wd");
    ExpectNoSecret(c.recorder.AllText() + log.Text(), "n3w%3Ap%40ss");
    // The quoted asterisks must appear in the traces, which shows that the checks above didn't
    // pass merely because nothing was traced.
    EXPECT_NE(traces.find("\"***\""), std::string::npos) << traces;
}

TEST(SessionAccountTest, AWrongPasswordEndsWithTheServersRefusal)
{
    StandIn peer;
    ASSERT_TRUE(peer.start());
    Json::Value behaviour;
    behaviour["user"] = kTestUser;
    behaviour["password"] = "other";
    peer.setBehaviour(behaviour);
    ConnectedClient c(peer);
    // A refusal arrives as an error output. The helper Connect() would wait for a successful
    // "connect" call until its timeout, so the test starts the job itself.
    ASSERT_GT(
            c.client.Connect(wxString::FromUTF8(peer.base()), kTestUser, kTestPassword, "basic", 1),
            0);
    ASSERT_TRUE(c.recorder.WaitFor("output", R2A_OUT_ERROR));
    EXPECT_EQ(c.recorder.Of("output", R2A_OUT_ERROR)[0].text, "HTTP 401\nwho are you");
    EXPECT_FALSE(c.client.IsConnected());
}

TEST(SessionAccountTest, AnUntrustedCertificateIsRefused)
{
#if defined(__SANITIZE_THREAD__)
    // Under ThreadSanitizer on a loaded machine the job can see no network activity for 15 s
    // before the handshake fails; the client's stall watchdog then reports a timeout and
    // cancels the job, so no refusal is reported. The refusal is covered by the plain build.
    GTEST_SKIP();
#endif
    StandIn peer;
    ASSERT_TRUE(peer.start());
    // Wired by hand because ConnectedClient would give the engine the test CA, and the handshake
    // would then succeed.
    Rudi2Vez client;
    ClientRecorder recorder;
    recorder.Attach(client);
    FtpWorkerEngine engine; // system trust only: the test CA is unknown
    client.SetFtpWorker(&engine, "PWR");
    ASSERT_GT(client.Connect(wxString::FromUTF8(peer.base()), kTestUser, kTestPassword, "basic", 1),
              0);
    ASSERT_TRUE(recorder.WaitFor("output", R2A_OUT_ERROR, 90));
    // No message 100 was recorded, so the handshake failed before the first request was sent.
    EXPECT_TRUE(peer.messages(100).empty());
    // The engine is a local declared after the client and is destroyed first, so the client must
    // stop and let go of it here.
    client.AbortFurtherProcessing();
    client.ClearFtpWorker();
}
} // namespace
