#include "CommTaskerDat.h"
#include "CommTaskerDat_CLOUDBERTH.h"
#include "CommTaskerList.h"
#include "JobReadyInfo.h"
#include "TaskerFixture.h"

#include <gtest/gtest.h>

namespace {
TEST(CommTaskerUnits, PermissionTexts)
{
    const struct
    {
        const char *in;
        const char *out;
    } cases[] = {{"755", "-rwxr-xr-x"},
                 {"0755", "-rwxr-xr-x"},
                 {"644", "-rw-r--r--"},
                 {"64", "-"},
                 {"", "-"}};
    for (const auto &c : cases)
        EXPECT_EQ(c.out, CommTasker::PermHex2Str(c.in)) << c.in;
}

TEST(CommTaskerUnits, ServiceErrorPagesAreReduced)
{
    EXPECT_EQ("Internal Cloudberth error:\nURL could not be found.",
              CommTasker::CleanMessage("<html><h2>Whoops! We can't seem to find that page.</h2>"));
    EXPECT_EQ("Internal Cloudberth error:\nBoom happened",
              CommTasker::CleanMessage("x<!-- Start Exception Message --><div class=\"full\">Boom "
                                       "happened</div><div>other</div>"));
    EXPECT_EQ("Internal Cloudberth error:\nplain text",
              CommTasker::CleanMessage("<!-- Start Exception Message --><p> plain text </p>"));
    EXPECT_EQ("nothing special", CommTasker::CleanMessage("nothing special"));
}

TEST(CommTaskerUnits, UrlOfAJobCarriesEncodedCredentialsAndTheFolderUnchanged)
{
    ServerInfo server;
    server.Protocol = 0;
    server.Url = "example.net/";
    server.port = 21;
    server.ServerUser = "u@x";
    server.FallbackPass = "p:w";
    EXPECT_EQ("ftp://u%40x:p%3Aw@example.net:21//dir/",
              CommTaskerDat::BuildUrlString(&server, "/dir/"));
    server.Url.clear();
    EXPECT_EQ("", CommTaskerDat::BuildUrlString(&server, "/dir/"));
}

TEST(CommTaskerUnits, TaskListIdsGrowAndAreNeverReused)
{
    TestTasker tasker;
    tasker.server.IDServer = 1;
    CommTaskerList *list = tasker.GetTaskList();
    long first = list->Append(tasker.CreateTaskDat(19, &tasker.server, nullptr, nullptr, -1));
    EXPECT_EQ(1, first);
    list->Delete(first);
    EXPECT_FALSE(list->GetTask(first));
    list->Delete(first); // harmless
    EXPECT_EQ(2, list->Append(tasker.CreateTaskDat(19, &tasker.server, nullptr, nullptr, -1)));
    EXPECT_EQ(1u, list->GetCount());
    list->Release();
    list->Release();
    EXPECT_EQ(0u, list->GetCount());
}

TEST(CommTaskerUnits, CreationPicksTheClassAndRefusesUnknownTypes)
{
    TestTasker tasker;
    tasker.server.IDServer = 4;
    tasker.server.Protocol = PROT_CLOUDBERTH;
    std::unique_ptr<CommTaskerDat> hosted(
            tasker.CreateTaskDat(19, &tasker.server, nullptr, nullptr, -1));
    ASSERT_TRUE(hosted);
    EXPECT_TRUE(hosted->IsCloudberth());
    EXPECT_EQ(4, hosted->GetServerId());
    EXPECT_EQ(-1, hosted->GetAccountId());
    EXPECT_EQ(FTPOPT_AUTO_PASV_PORT, hosted->GetOptions());
    EXPECT_EQ(nullptr, tasker.CreateTaskDat(2, &tasker.server, nullptr, nullptr, -1));
    tasker.server.Protocol = PROT_FTP;
    EXPECT_EQ(nullptr, tasker.CreateTaskDat(10, &tasker.server, nullptr, nullptr, -1));
}

TEST(CommTaskerUnits, FailTextsKeepDistinctTextsAndTheHighestSeverity)
{
    TestTasker tasker;
    tasker.server.IDServer = 1;
    std::unique_ptr<CommTaskerDat> task(
            tasker.CreateTaskDat(19, &tasker.server, nullptr, nullptr, -1));
    task->SetFailMessage("one", 2);
    task->SetFailMessage("one", 1);
    task->SetFailMessage("", 3);
    task->SetFailMessage("two", 1);
    EXPECT_EQ(3, task->GetSevCode());
    EXPECT_EQ("one\ntwo", task->GetFailMessage());
    task->SetRemote("/pub/", "");
    task->SetErrorCode(78);
    EXPECT_NE(wxNOT_FOUND, task->GetFailMessage().Find("could not open \"/pub/\""));
}

TEST(CommTaskerUnits, ResultRecordsReadTheServiceKeys)
{
    JobReadyInfo info(wxString("{\"action\":\"add\",\"path\":\"/s1/storage/emails/p/a.png\","
                               "\"name\":\"a.png\",\"size\":12,\"date\":-1,\"hosting_account\":5,"
                               "\"source_path\":\"/x\",\"error_code\":3,"
                               "\"error_description\":\"bad\"}"));
    EXPECT_TRUE(info.parsed);
    EXPECT_EQ("add", info.action);
    EXPECT_EQ(12u, info.entry.size);
    EXPECT_FALSE(info.entry.modified.IsValid());
    EXPECT_EQ(5, info.entry.perms);
    EXPECT_TRUE(info.sourcePath.empty()); // read only with "uploaded_name"
    EXPECT_EQ(3, info.errorCode);
    JobReadyInfo noDate(wxString("{\"name\":\"b\"}"));
    EXPECT_EQ(0, noDate.entry.modified.GetTicks());
    EXPECT_FALSE(JobReadyInfo(wxString("not json")).parsed);
}

TEST(CommTaskerUnits, ResultPathsAreRelativeToTheTaskFolder)
{
    EXPECT_EQ("emails/p/f",
              CommTaskerDat_CLOUDBERTH::RelativePath("/slug/storage", "/storage/emails/p/f"));
    EXPECT_EQ("other/f", CommTaskerDat_CLOUDBERTH::RelativePath("/slug/storage", "/other/f"));
}
} // namespace
