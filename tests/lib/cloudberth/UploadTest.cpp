/*
 * Uploads files through a connected client and compares what the server recorded and stored with
 * what the client reported. The fixture starts the peer with a chosen behaviour, connects, writes
 * local files, and starts a run from a tab-separated list of their paths. After the "finished"
 * callback, the tests read the announcements, the PUT requests, the stored files and the feedback
 * records. They cover paging, uploads to another host name, declined and failed files, a text
 * buffer, and runs refused at the start.
 */
#include "FtpWorkerEngine.h"
#include "JsonHelper.h"
#include "StandIn.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>
#include <map>

namespace {
class UploadTest : public ::testing::Test
{
protected:
    void Start(const Json::Value &extra = Json::Value())
    {
        ASSERT_TRUE(peer.start());
        // With no extra behaviour the argument is a null value, so an empty object takes its
        // place. The credentials are added last and replace any given by the test.
        Json::Value behaviour = extra.isObject() ? extra : Json::Value(Json::objectValue);
        behaviour["user"] = kTestUser;
        behaviour["password"] = kTestPassword;
        peer.setBehaviour(behaviour);
        // The behaviour is already written at this point, so the login below is judged against the
        // test user. Unlike the default, this client is configured not to free its file jobs.
        c.reset(new ConnectedClient(peer, true, false));
        ASSERT_TRUE(c->Connect()) << c->recorder.AllText();
        dir = TestEnvironment::makeTempDir("up");
    }
    // Files name -> content, written locally; the TAB list of their full paths.
    std::string Files(const std::map<std::string, std::string> &files)
    {
        // The map yields names in sorted order, and every path, including the last, is followed by
        // a tab. No files give an empty list.
        std::string list;
        for (const auto &file : files) {
            TestEnvironment::writeFile(dir + "/" + file.first, file.second);
            list += dir + "/" + file.first + "\t";
        }
        return list;
    }
    // Returns what StartSync returns: a positive job number, or the code of the refusal. With the
    // default target, a local f0.png ends up as s1/campaign/img/f0.png in the peer's storage.
    int Run(const std::string &list, const char *target = "/s1/campaign/img")
    {
        SSyncData run;
        run.mode = 3;
        run.fullPath = true;
        run.listText = wxString::FromUTF8(list);
        run.sourcePath = wxString::FromUTF8(dir + "/");
        run.targetPath = target;
        run.taskId = 77;
        return c->client.StartSync(&run);
    }
    std::vector<Json::Value> Feedback()
    {
        std::vector<Json::Value> out;
        // Status calls with empty text carry no record and are skipped; the others are parsed as
        // JSON.
        for (const auto &call : c->recorder.Of("status"))
            if (!call.text.empty())
                out.push_back(JsonHelper::ReadStringToJson(call.text));
        return out;
    }

    // The peer is declared before the client, so the client is destroyed first, while its server
    // is still running.
    StandIn peer;
    std::unique_ptr<ConnectedClient> c;
    std::string dir;
};

TEST_F(UploadTest, FilesAreAnnouncedInPagesUploadedAndTheTransactionCloses)
{
    Start();
    std::map<std::string, std::string> files;
    // Fourteen files of different sizes and letters, from 100 bytes of "a" to 581 bytes of "n", so
    // swapped contents would be noticed. The two names added below bring in a space and non-ASCII
    // letters, and the total to 16.
    for (int i = 0; i < 14; ++i)
        files["f" + std::to_string(i) + ".png"] = std::string(100 + i * 37, (char)('a' + i));
    files["with space.png"] = "spaced";
    files["gr\xc3\xbc\xc3\x9f.png"] = std::string(70000, 'g');
    ASSERT_GT(Run(Files(files)), 0);
    ASSERT_TRUE(c->recorder.WaitFor("finished", R2A_TRANSACTION_CLOSED)) << c->recorder.AllText();
    // The "finished" callback can arrive before the state has returned to ready, so the state is
    // polled.
    ASSERT_TRUE(c->recorder.WaitUntil([&] { return c->client.GetState() == R2A_STATE_READY; }));

    std::vector<Json::Value> pages = peer.messages(200000);
    // Sixteen files fill one page of 15 and leave one for the second, and only that second page is
    // marked as last.
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0]["message"]["files"].size(), 15u);
    EXPECT_EQ(pages[0]["message"]["last"].asInt(), 0);
    EXPECT_EQ(pages[1]["message"]["files"].size(), 1u);
    EXPECT_EQ(pages[1]["message"]["last"].asInt(), 1);
    EXPECT_EQ(pages[0]["message"]["cloudberth_account"].asInt(), 5);
    EXPECT_TRUE(pages[0]["message"]["bytes_total"].isString());
    EXPECT_EQ(pages[0]["path"].asString(), "/api/manifest.json/");
    // The account's slug is dropped and a slash is added: the target "/s1/campaign/img" is
    // announced as "/campaign/img/".
    EXPECT_EQ(pages[0]["message"]["files"][0]["path"].asString(), "/campaign/img/");

    std::vector<Json::Value> puts = peer.puts();
    ASSERT_EQ(puts.size(), files.size());
    for (const Json::Value &put : puts) {
        EXPECT_TRUE(put["matches"].asBool()) << put;
        EXPECT_FALSE(put["authorization"].isNull());
    }
    // Reads each stored file back under its original name, which checks the path and name handling
    // along with the bytes.
    for (const auto &file : files)
        EXPECT_EQ(TestEnvironment::readFile(peer.remote("s1/campaign/img/" + file.first)),
                  file.second)
                << file.first;
    std::vector<Json::Value> feedback = Feedback();
    ASSERT_EQ(feedback.size(), files.size());
    for (const Json::Value &record : feedback) {
        EXPECT_EQ(record["status"].asString(), "success");
        EXPECT_EQ(record["action"].asString(), "add");
        EXPECT_EQ(record["cloudberth_account"].asInt(), 5);
    }
    std::vector<Json::Value> closes = peer.messages(400000);
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_EQ(closes[0]["message"]["reason_code"].asInt(), 4);
    EXPECT_EQ(c->recorder.Of("transaction", 0).size(), 1u);
    EXPECT_EQ(c->client.m_fileCount.load(), (int)files.size());
    SAccountData account;
    ASSERT_TRUE(c->client.GetAccountData(-1, &account));
    EXPECT_EQ(account.storageUrl, "https://storage.example/s1/");
}

TEST_F(UploadTest, UploadsToAnotherOriginCarryNoCredentials)
{
    Json::Value behaviour;
    // Uploads go to the same peer under the name localhost, while the session uses 127.0.0.1. The
    // different host makes it another origin, and the certificate covers both names, so only the
    // credentials should differ.
    behaviour["upload_host"] = "localhost";
    Start(behaviour);
    ASSERT_GT(Run(Files({{"a.png", "alpha"}, {"b.png", "beta"}})), 0);
    ASSERT_TRUE(c->recorder.WaitFor("finished", R2A_TRANSACTION_CLOSED)) << c->recorder.AllText();
    std::vector<Json::Value> puts = peer.puts();
    ASSERT_EQ(puts.size(), 2u);
    for (const Json::Value &put : puts) {
        EXPECT_TRUE(put["authorization"].isNull()) << put;
        EXPECT_TRUE(put["matches"].asBool());
        // rfind with position 0 tests only the start of the string, so the host must begin with
        // "localhost:".
        EXPECT_EQ(put["host"].asString().rfind("localhost:", 0), 0u);
    }
}

TEST_F(UploadTest, DeclinedAndFailedFilesAreReportedAndTheRunStillCloses)
{
    Json::Value behaviour;
    // Files a to c are declined in the answer to the announcement, d to f fail in different ways
    // during the PUT, and g succeeds.
    behaviour["declines"]["a.png"] = JsonHelper::ReadStringToJson(
            "{\"upload_code\":0,\"reason_code\":7,\"reason_severity\":1,"
            "\"reason_description\":\"already there\"}");
    behaviour["declines"]["b.png"] = JsonHelper::ReadStringToJson(
            "{\"upload_code\":0,\"reason_code\":8,\"reason_severity\":2,"
            "\"reason_description\":\"too big\"}");
    behaviour["declines"]["c.png"] =
            JsonHelper::ReadStringToJson("{\"upload_code\":0,\"reason_code\":2}");
    behaviour["put_faults"]["d.png"] = "error17";
    behaviour["put_faults"]["e.png"] = "failed";
    behaviour["put_faults"]["f.png"] = "http500";
    Start(behaviour);
    ASSERT_GT(Run(Files({{"a.png", "1"},
                         {"b.png", "2"},
                         {"c.png", "3"},
                         {"d.png", "4"},
                         {"e.png", "5"},
                         {"f.png", "6"},
                         {"g.png", "7"}})),
              0);
    ASSERT_TRUE(c->recorder.WaitFor("finished", R2A_TRANSACTION_CLOSED, 60))
            << c->recorder.AllText();
    auto summary = c->recorder.Of("output", R2A_OUT_ERROR);
    bool sawSummary = false;
    // Severity 1 is worded as a warning and severity 2 as an error, joined in one message. The
    // exact match also shows that c.png, declined without a severity or description, isn't listed.
    for (const auto &call : summary)
        if (call.text == "Warning \"a.png\": already there\nError \"b.png\": too big")
            sawSummary = true;
    EXPECT_TRUE(sawSummary) << c->recorder.AllText();
    auto folder = c->recorder.Of("output", R2A_OUT_FEEDBACK);
    ASSERT_EQ(folder.size(), 1u);
    // The task id set in Run() comes back as the job number of the folder's feedback.
    EXPECT_EQ(folder[0].job, 77u);
    Json::Value record = JsonHelper::ReadStringToJson(folder[0].text);
    EXPECT_EQ(record["folder"].asInt(), 1);
    EXPECT_EQ(record["name"].asString(), "");

    std::map<std::string, Json::Value> byName;
    for (const Json::Value &feedback : Feedback())
        byName[feedback["name"].asString()] = feedback;
    // Of the seven files, the three declined ones get no feedback record, which leaves d, e, f and
    // g.
    ASSERT_EQ(byName.size(), 4u) << c->recorder.AllText();
    EXPECT_EQ(byName["d.png"]["status"].asString(), "failed");
    EXPECT_EQ(byName["d.png"]["error_code"].asInt(), 17);
    EXPECT_EQ(byName["d.png"]["error_description"].asString(), "quota exceeded");
    EXPECT_EQ(byName["e.png"]["status"].asString(), "failed");
    // A failure without a server error code leaves the field out instead of reporting zero.
    EXPECT_FALSE(byName["e.png"].isMember("error_code"));
    EXPECT_EQ(byName["f.png"]["status"].asString(), "failed");
    EXPECT_EQ(byName["g.png"]["status"].asString(), "success");
    bool sawHttp = false;
    for (const auto &call : summary)
        if (call.text.rfind("HTTP 500\n", 0) == 0)
            sawHttp = true;
    EXPECT_TRUE(sawHttp);
    EXPECT_EQ(peer.messages(400000).size(), 1u);
}

TEST_F(UploadTest, ABufferIsUploadedAsUtf8Text)
{
    Start();
    SSyncData run;
    // In this mode listText is the content itself and the target names the file, so nothing is
    // written locally. The text has 11 characters but 13 UTF-8 bytes, so a conversion to another
    // encoding would change the stored file.
    run.mode = 4;
    run.flags = R2A_SYNC_UTF8;
    run.listText = wxString::FromUTF8("h\xc3\xa9llo w\xc3\xb6rld");
    run.targetPath = "/s1/notes/n.txt";
    run.taskId = 5;
    ASSERT_GT(c->client.StartSync(&run), 0);
    ASSERT_TRUE(c->recorder.WaitFor("finished", R2A_TRANSACTION_CLOSED)) << c->recorder.AllText();
    std::vector<Json::Value> puts = peer.puts();
    ASSERT_EQ(puts.size(), 1u);
    EXPECT_TRUE(puts[0]["matches"].asBool()) << puts[0];
    EXPECT_EQ(TestEnvironment::readFile(peer.remote("s1/notes/n.txt")),
              "h\xc3\xa9llo w\xc3\xb6rld");
}

TEST_F(UploadTest, RunsAreRefusedWhereThePartsSay)
{
    Start();
    // Each refusal is the direct return value of StartSync: an empty list, an unknown slug, and a
    // target with no folder below the slug. The final check confirms that none of the three runs
    // announced files.
    EXPECT_EQ(Run(""), R2A_ERR_NO_FILES);
    EXPECT_EQ(Run(Files({{"a.png", "1"}}), "/zz/campaign"), R2A_NOVALIDSLUGID);
    EXPECT_EQ(Run(Files({{"a.png", "1"}}), "/s1"), R2A_ERR_NOT_ALLOWED);
    EXPECT_TRUE(peer.messages(200000).empty());
}
} // namespace
