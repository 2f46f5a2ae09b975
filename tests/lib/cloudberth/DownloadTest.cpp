#include "FtpWorkerEngine.h"
#include "JsonHelper.h"
#include "StandIn.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {
bool Exists(const std::string &path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

class DownloadTest : public ::testing::Test
{
protected:
    void Start(const Json::Value &extra = Json::Value())
    {
        ASSERT_TRUE(peer.start());
        Json::Value behaviour = extra.isObject() ? extra : Json::Value(Json::objectValue);
        behaviour["user"] = kTestUser;
        behaviour["password"] = kTestPassword;
        peer.setBehaviour(behaviour);
        TestEnvironment::run("mkdir -p " + peer.remote("s1/docs/site/sub"));
        TestEnvironment::writeFile(peer.remote("s1/docs/top.bin"),
                                   std::string("\x01\x02\x00\xff", 4));
        TestEnvironment::writeFile(peer.remote("s1/docs/a.txt"), "alpha");
        TestEnvironment::writeFile(peer.remote("s1/docs/site/1.txt"), "one");
        TestEnvironment::writeFile(peer.remote("s1/docs/site/2.txt"), "two");
        TestEnvironment::writeFile(peer.remote("s1/docs/site/same.txt"), "same bytes");
        TestEnvironment::writeFile(peer.remote("s1/docs/site/sub/3.txt"), "three");
        c.reset(new ConnectedClient(peer));
        ASSERT_TRUE(c->Connect()) << c->recorder.AllText();
        target = TestEnvironment::makeTempDir("down");
    }
    int Run(int mode, const std::string &list, uint32_t flags = R2A_SYNC_DOWNLOAD)
    {
        SSyncData run;
        run.mode = mode;
        run.flags = flags | R2A_SYNC_DOWNLOAD;
        run.listText = wxString::FromUTF8(list);
        run.sourcePath = "/s1/docs";
        run.targetPath = wxString::FromUTF8(target + "/");
        run.taskId = 31;
        return c->client.StartSync(&run);
    }
    bool WaitEnd()
    {
        return c->recorder.WaitUntil([&] { return c->client.GetState() == R2A_STATE_READY; }, 60);
    }
    std::vector<std::string> Requested()
    {
        std::vector<std::string> out;
        for (const Json::Value &request : peer.messages(700000))
            out.push_back(request["message"]["path"].asString());
        return out;
    }

    StandIn peer;
    std::unique_ptr<ConnectedClient> c;
    std::string target;
};

TEST_F(DownloadTest, AJsonListFetchesFilesFoldersAndCreatesEmptyFiles)
{
    Start();
    int job = Run(5,
                  "{\"files\":[{\"name\":\"top.bin\",\"type\":\"file\",\"size\":4},"
                  "{\"name\":\"a.txt\",\"type\":\"buffer\",\"mode\":\"binary\",\"size\":5},"
                  "{\"name\":\"new/empty.txt\",\"type\":\"file\",\"size\":0},"
                  "{\"name\":\"site\",\"type\":\"dir\"}]}");
    ASSERT_GT(job, 0);
    ASSERT_TRUE(WaitEnd()) << c->recorder.AllText();
    EXPECT_EQ(TestEnvironment::readFile(target + "/top.bin"), std::string("\x01\x02\x00\xff", 4));
    EXPECT_TRUE(Exists(target + "/new/empty.txt"));
    EXPECT_EQ(TestEnvironment::readFile(target + "/site/1.txt"), "one");
    EXPECT_EQ(TestEnvironment::readFile(target + "/site/sub/3.txt"), "three");
    std::vector<std::string> requested = Requested();
    EXPECT_EQ(std::count(requested.begin(), requested.end(), "/docs/top.bin"), 1);
    EXPECT_EQ(std::count(requested.begin(), requested.end(), "/docs/a.txt"), 1);
    EXPECT_EQ(std::count(requested.begin(), requested.end(), "/docs/new/empty.txt"), 0);
    EXPECT_EQ(std::count(requested.begin(), requested.end(), "/docs/site/sub/3.txt"), 1);
    EXPECT_EQ(peer.messages(210000)[0]["message"]["path"].asString(), "/docs/site");
    bool sawEmpty = false;
    for (const auto &call : c->recorder.Of("output", R2A_OUT_FEEDBACK)) {
        Json::Value record = JsonHelper::ReadStringToJson(call.text);
        if (record["name"].asString() == "empty.txt" && record["size"].asInt() == 0
            && record["status"].asString() == "success")
            sawEmpty = true;
    }
    EXPECT_TRUE(sawEmpty) << c->recorder.AllText();
    EXPECT_FALSE(c->recorder.Of("output", R2A_OUT_RUN_FINISHED).empty());
    EXPECT_TRUE(c->recorder.Of("output", R2A_OUT_ERROR).empty()) << c->recorder.AllText();
}

TEST_F(DownloadTest, FolderPagesAreFollowedAndUpToDateFilesSkipped)
{
    Json::Value behaviour;
    behaviour["page_size"] = 2;
    Start(behaviour);
    TestEnvironment::writeFile(target + "/same.txt", "same bytes");
    ASSERT_GT(Run(1, "site", R2A_SYNC_DIGEST), 0);
    ASSERT_TRUE(WaitEnd()) << c->recorder.AllText();
    std::vector<Json::Value> pages = peer.messages(210000);
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_FALSE(pages[0]["message"].isMember("page"));
    EXPECT_EQ(pages[1]["message"]["page"].asInt(), 2);
    EXPECT_EQ(pages[2]["message"]["page"].asInt(), 3);
    EXPECT_EQ(pages[0]["message"]["hash"].asInt(), 1);
    EXPECT_EQ(TestEnvironment::readFile(target + "/1.txt"), "one");
    EXPECT_EQ(TestEnvironment::readFile(target + "/2.txt"), "two");
    EXPECT_EQ(TestEnvironment::readFile(target + "/sub/3.txt"), "three");
    std::vector<std::string> requested = Requested();
    EXPECT_EQ(std::count(requested.begin(), requested.end(), "/docs/site/same.txt"), 0);
    EXPECT_EQ(requested.size(), 3u);
}

TEST_F(DownloadTest, HostileNamesNeverLeaveTheTargetFolder)
{
    Json::Value behaviour;
    behaviour["hostile_names"] = true;
    Start(behaviour);
    std::string outside = TestEnvironment::home();
    ASSERT_GT(Run(1, "site"), 0);
    ASSERT_TRUE(WaitEnd()) << c->recorder.AllText();
    EXPECT_EQ(TestEnvironment::readFile(target + "/1.txt"), "one") << c->recorder.AllText();
    EXPECT_FALSE(Exists(target + "/../evil.txt"));
    EXPECT_FALSE(Exists("/abs.txt"));
    EXPECT_FALSE(Exists(target + "/a\\b.txt"));
    EXPECT_FALSE(Exists(target + "/../x.txt"));
    EXPECT_GE(c->recorder.Of("output", R2A_OUT_ERROR).size(), 4u);
    for (const Json::Value &request : peer.messages(700000))
        EXPECT_EQ(request["message"]["path"].asString().find(".."), std::string::npos);
}

TEST_F(DownloadTest, AFileAnsweredWithoutAttachmentFailsInsteadOfHanging)
{
    Json::Value behaviour;
    behaviour["get_json"] = true;
    Start(behaviour);
    ASSERT_GT(Run(5, "{\"files\":[{\"name\":\"a.txt\",\"type\":\"file\",\"size\":5}]}"), 0);
    ASSERT_TRUE(WaitEnd()) << c->recorder.AllText();
    EXPECT_FALSE(c->recorder.Of("output", R2A_OUT_ERROR).empty());
    EXPECT_FALSE(Exists(target + "/a.txt"));
}

TEST_F(DownloadTest, RemoteOperationsAnswerWithRecords)
{
    Start();
    ASSERT_GT(c->client.GetDirListing(-1, "/s1/docs", 41), 0);
    ASSERT_TRUE(c->recorder.WaitFor("status", R2A_STATE_READY));
    Json::Value listing = JsonHelper::ReadStringToJson(c->recorder.Of("status", 3)[0].text);
    EXPECT_EQ(listing["cloudberth_account"].asInt(), 5);
    EXPECT_EQ(listing["files"].size(), 3u);

    struct Step
    {
        std::function<int()> start;
        const char *expected;
    } steps[] = {
            {[&] { return c->client.MkDir(-1, "/s1/docs/new", true, "755", 42); },
             "{\"action\":\"mkdir\",\"cloudberth_account\":5,\"mode\":\"755\",\"path\":\"/docs/"
             "new\"}\n"},
            {[&] { return c->client.Move(-1, "/s1/docs/a.txt", "/s1/docs/new/b.txt", 43); },
             "{\"action\":\"move\",\"cloudberth_account\":5,\"new_path\":\"/docs/new/b.txt\","
             "\"path\":\"/docs/a.txt\"}\n"},
            {[&] { return c->client.Delete(-1, "/s1/docs/top.bin", false, 44); },
             "{\"action\":\"delete\",\"cloudberth_account\":5,\"path\":\"/docs/top.bin\"}\n"}};
    size_t seen = c->recorder.Of("status", 3).size();
    for (const Step &step : steps) {
        int job = step.start();
        ASSERT_GT(job, 0);
        ASSERT_TRUE(
                c->recorder.WaitUntil([&] { return c->recorder.Of("status", 3).size() > seen; }));
        auto status = c->recorder.Of("status", 3);
        EXPECT_EQ(status.back().text, step.expected);
        EXPECT_EQ(status.back().job, (unsigned long)job);
        seen = status.size();
    }
    EXPECT_TRUE(Exists(peer.remote("s1/docs/new/b.txt")));
    EXPECT_FALSE(Exists(peer.remote("s1/docs/a.txt")));
    EXPECT_FALSE(Exists(peer.remote("s1/docs/top.bin")));
    EXPECT_EQ(c->client.Delete(-1, "/s1/docs", false, 1), R2A_ERR_NOT_ALLOWED);
    EXPECT_EQ(c->client.GetDirListing(-1, "/zz/docs", 1), R2A_NOVALIDSLUGID);
}
} // namespace
