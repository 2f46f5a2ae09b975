/*
 * Runs delete, make folder and rename tasks against a local peer that plays the hosted service,
 * and checks three sides of each: what the task reports, which request the peer received, and what
 * its storage then holds. SetUp signs in through a look-up task that stays in the queue, so the
 * task count starts at one. Task paths begin with the account's folder while requests leave it
 * out: "/s1/storage/a.txt" is sent as "/storage/a.txt".
 */
#include "CommTaskerDat.h"
#include "JobReadyInfo.h"
#include "StandIn.h"
#include "TaskerFixture.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {
// A path that stat cannot read for whatever reason counts as absent.
bool Exists(const std::string &path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

class HostedFileOpsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(peer.startForTestUser());
        tasker.reset(new TestTasker(peer.caFile()));
        tasker->UseHostedPeer(peer.base(), kTestUser, kTestPassword);
        // Signs in: the other tasks run on a connected client.
        CommTaskerDat *lookUp = tasker->CreateTaskDat(19, &tasker->server, nullptr, nullptr, -1);
        ASSERT_GT(Run(lookUp), 0);
        TestEnvironment::writeFile(peer.remote("s1/storage/a.txt"), "A");
        TestEnvironment::writeFile(peer.remote("s1/storage/dir/inner/b.txt"), "B");
    }
    void TearDown() override { tasker.reset(); }

    CommTaskerDat *Make(int type, const wxString &folder, const wxString &name)
    {
        return tasker->MakeTask(type, folder, name);
    }
    long Run(CommTaskerDat *task) { return recorder.RunToEnd(*tasker, task); }
    std::vector<long> Values(long id) { return recorder.Values(id); }
    // The message of the last request with that id.
    Json::Value LastMessage(int messageId)
    {
        std::vector<Json::Value> sent = peer.messages(messageId);
        // Without a matching request this is a null value, whose members read as empty text or 0,
        // so the comparisons fail cleanly instead of reading past an empty list.
        return sent.empty() ? Json::Value() : sent.back()["message"];
    }

    StandIn peer;
    std::unique_ptr<TestTasker> tasker;
    TaskRecorder recorder;
};

TEST_F(HostedFileOpsTest, DeleteRemovesFilesAndFoldersWithOneRecursiveRequest)
{
    // Types 15 and 17 both end up as TT_DELE here, and the request is the same for a file and a
    // folder, with the recursive flag set in both cases.
    struct Case
    {
        int type;
        const char *name;
        bool done;
    } cases[] = {{15, "a.txt", true}, {17, "dir", true}, {15, "missing.txt", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CommTaskerDat *task = Make(c.type, "/s1/storage/", c.name);
        ASSERT_NE(nullptr, task);
        EXPECT_EQ(TT_DELE, task->GetTaskType());
        long id = Run(task);
        ASSERT_GT(id, 0);
        EXPECT_EQ(std::vector<long>({c.done ? 0L : -1L}), Values(id));
        Inspect(*tasker, id, [&](CommTaskerDat &held) {
            EXPECT_EQ(c.done ? ST_DONE : ST_FAILED, held.GetState()) << held.GetFailMessage();
            ASSERT_EQ(c.done ? 1u : 0u, held.Results().size());
            if (c.done) {
                EXPECT_EQ("del", held.Results()[0]->action);
                EXPECT_EQ(c.name, held.Results()[0]->itemName);
            } else {
                EXPECT_NE(wxNOT_FOUND, held.GetFailMessage().Find("no such"));
            }
        });
        // The request is checked for the missing file too: the failure comes from the service's
        // answer, not from a check made before sending.
        Json::Value sent = LastMessage(800000);
        EXPECT_EQ("/storage/" + std::string(c.name), sent["path"].asString());
        EXPECT_EQ(1, sent["recursive"].asInt());
    }
    EXPECT_FALSE(Exists(peer.remote("s1/storage/a.txt")));
    EXPECT_FALSE(Exists(peer.remote("s1/storage/dir")));
}

TEST_F(HostedFileOpsTest, MakeFolderAddsAFolderResult)
{
    // Neither part of "made/here" exists yet. The recursive flag lets one request create both, and
    // the result keeps the two parts together as the entry name.
    long id = Run(Make(13, "/s1/storage/", "made/here"));
    ASSERT_GT(id, 0);
    EXPECT_EQ(std::vector<long>({0}), Values(id));
    Inspect(*tasker, id, [](CommTaskerDat &held) {
        EXPECT_EQ(ST_DONE, held.GetState()) << held.GetFailMessage();
        ASSERT_EQ(1u, held.Results().size());
        EXPECT_EQ("add", held.Results()[0]->action);
        EXPECT_EQ("made/here", held.Results()[0]->entry.name);
        EXPECT_EQ("d---------", held.Results()[0]->entry.modeText);
    });
    EXPECT_TRUE(Exists(peer.remote("s1/storage/made/here")));
    Json::Value sent = LastMessage(820000);
    EXPECT_EQ("777", sent["mode"].asString());
    EXPECT_EQ(1, sent["recursive"].asInt());
}

TEST_F(HostedFileOpsTest, RenameNormalisesTheNewPathOnTheServerSide)
{
    // The rows build on each other: a.txt becomes b.txt, b.txt moves into "dir", and then "dir"
    // itself is renamed. In the second row "./x/../dir/./c.txt" is resolved against "/s1/storage/"
    // to "/s1/storage/dir/c.txt" and sent without "/s1". The last row gives a full path, which
    // replaces the folder; as it ends in the same folder, it is reported as a change and not as a
    // move.
    struct Case
    {
        const char *from;
        const char *to;
        const char *sent;
        const char *action;
        const char *name;
        const char *path;
    } cases[] = {
            {"a.txt", "b.txt", "/storage/b.txt", "chg", "b.txt", ""},
            {"b.txt", "./x/../dir/./c.txt", "/storage/dir/c.txt", "del", "", "/storage"},
            {"dir", "/s1/storage/../storage/renamed", "/storage/renamed", "chg", "renamed", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.to);
        CommTaskerDat *task = Make(14, "/s1/storage/", c.to);
        // The old name goes in as the local name; the task's remote name is the new one.
        task->SetLocalName(c.from);
        long id = Run(task);
        ASSERT_GT(id, 0);
        EXPECT_EQ(std::vector<long>({0}), Values(id));
        Json::Value sent = LastMessage(810000);
        EXPECT_EQ("/storage/" + std::string(c.from), sent["path"].asString());
        EXPECT_EQ(c.sent, sent["new_path"].asString());
        Inspect(*tasker, id, [&](CommTaskerDat &held) {
            EXPECT_EQ(ST_DONE, held.GetState()) << held.GetFailMessage();
            ASSERT_EQ(1u, held.Results().size());
            const JobReadyInfo &info = *held.Results()[0];
            EXPECT_EQ(c.action, info.action);
            EXPECT_EQ(c.name, info.entry.name);
            EXPECT_EQ(c.path, info.path);
            EXPECT_EQ(c.from, info.itemName);
        });
    }
    // The moved file and the one that was there from the start must both have followed the renamed
    // folder.
    EXPECT_EQ("A", TestEnvironment::readFile(peer.remote("s1/storage/renamed/c.txt")));
    EXPECT_EQ("B", TestEnvironment::readFile(peer.remote("s1/storage/renamed/inner/b.txt")));
}

TEST_F(HostedFileOpsTest, ARenameRefusedByTheServiceNotifiesAFailureAndNoResult)
{
    CommTaskerDat *task = Make(14, "/s1/storage/", "new.txt");
    task->SetLocalName("missing.txt");
    long id = Run(task);
    // The task does start and get an id, because the refusal comes later, from the service. The
    // test below covers a refusal before the start.
    ASSERT_GT(id, 0);
    EXPECT_EQ(std::vector<long>({-1}), Values(id));
    Inspect(*tasker, id, [](CommTaskerDat &held) {
        EXPECT_EQ(ST_FAILED, held.GetState());
        EXPECT_TRUE(held.Results().empty());
    });
}
TEST_F(HostedFileOpsTest, ARequestTheClientRefusesDoesNotStart)
{
    // Changes right below an account's root are not allowed.
    for (int type : {13, 14, 15}) {
        SCOPED_TRACE(type);
        CommTaskerDat *task = Make(type, "/", "s1");
        // A rename without an old name would not be ok anyway; setting it makes sure that the
        // location is what gets refused.
        task->SetLocalName("s1");
        EXPECT_FALSE(tasker->ExecTask(task));
        wxString text;
        // No id exists for a task that did not start, so the call gives a negative code and fills
        // in the reason.
        EXPECT_EQ(-4, tasker->GetExecResult(&text));
        EXPECT_FALSE(text.empty());
    }
    // Refused tasks must not stay behind in the queue.
    EXPECT_EQ(1u, tasker->GetTaskCount()); // the look-up
    EXPECT_TRUE(Exists(peer.remote("s1/storage/a.txt")));
}
} // namespace
