/*
 * Checks the JSON messages that the factory builds, without any peer: the fixture gets a factory
 * from a client, and the tests parse what it returns. The factory reads the session id, supplement
 * and run parameters from that client, so a test changes the client first and then asks for a
 * message. It also keeps state between manifest pages, which makes the order of those calls
 * matter.
 */
#include "FileItem.h"
#include "JsonHelper.h"
#include "R2AFileListVariants.h"
#include "R2AMsgFactory.h"
#include "Rudi2Vez.h"
#include "StandIn.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

namespace {
class MsgFactoryTest : public ::testing::Test
{
protected:
    // The supplement is configured before Connect. An empty URL makes Connect fail without a
    // network, yet the client has a factory afterwards, which is all the tests need.
    void SetUp() override
    {
        recorder.Attach(client);
        R2AConfig config;
        // Members under "all" go into messages in general, while those under a message id go into
        // that message and win: the listing gets x = 2, the connect message x = 1.
        config.supplement = "{\"all\":{\"x\":1,\"cloudberth_account\":99},\"600000\":{\"x\":2,"
                            "\"y\":\"a\"}}";
        client.Config(config);
        ASSERT_EQ(client.Connect(wxString(), 0), R2A_ERR_EMPTY_URL);
        factory = client.Factory();
        ASSERT_NE(factory, nullptr);
    }
    Json::Value Read(const std::string &text) { return JsonHelper::ReadStringToJson(text); }

    Rudi2Vez client;
    ClientRecorder recorder;
    // Borrowed from the client and not deleted here.
    R2AMsgFactory *factory = nullptr;
};

TEST_F(MsgFactoryTest, CommonMembersSessionAndSupplement)
{
    std::string first = factory->MakeConnectMsg();
    EXPECT_EQ(first.back(), '}');
    Json::Value connect = Read(first);
    // No session has been set yet, so the member is left out altogether.
    EXPECT_FALSE(connect.isMember("session_id"));
    EXPECT_EQ(connect["application_id"].asString(), "CloudberthLib");
    EXPECT_EQ(connect["client_version"].asInt(), 1);
    EXPECT_EQ(connect["application_version"].asString(), "0.1");
    EXPECT_EQ(connect["x"].asInt(), 1);
    // Members sorted by name, compact.
    EXPECT_EQ(first.find(' '), std::string::npos);
    EXPECT_LT(first.find("\"application_id\""), first.find("\"message_id\""));
    client.SetSessionId("S-9");
    Json::Value listing = Read(factory->MakeFetchDirListingMsg(5, "/a"));
    EXPECT_EQ(listing["session_id"].asString(), "S-9");
    EXPECT_EQ(listing["x"].asInt(), 2);
    EXPECT_EQ(listing["y"].asString(), "a");
    // The account passed to the call wins over the 99 in the supplement.
    EXPECT_EQ(listing["cloudberth_account"].asInt(), 5);
    Json::Value folder = Read(factory->MakeDownloadFolderMsg(5, "/p", true, -1));
    // A page of -1 means no page member, whereas 0 is a real page and is sent.
    EXPECT_FALSE(folder.isMember("page"));
    EXPECT_EQ(folder["hash"].asInt(), 1);
    EXPECT_EQ(Read(factory->MakeDownloadFolderMsg(5, "/p", false, 0))["page"].asInt(), 0);
    Json::Value mkdir = Read(factory->MakeCreateDirMsg(5, "/d", true, "755"));
    EXPECT_EQ(mkdir["recursive"].asInt(), 1);
    EXPECT_EQ(mkdir["mode"].asString(), "755");
    std::string command;
    EXPECT_FALSE(factory->MakeCommandMsg(5, 42, "{broken", command));
    ASSERT_TRUE(factory->MakeCommandMsg(5, 42, "{\"message_id\":7,\"z\":true}", command));
    // An id inside the command text replaces the 42 passed as argument.
    EXPECT_EQ(Read(command)["message_id"].asInt(), 7);
    EXPECT_TRUE(Read(command)["z"].asBool());
}

TEST_F(MsgFactoryTest, ManifestPagesHoldFifteenItemsAndMarkTheLast)
{
    std::string dir = TestEnvironment::makeTempDir("pages");
    // With 15 files the first page is exactly full, and with 16 one file is left over.
    for (int count : {15, 16}) {
        std::string text;
        for (int i = 0; i < count; ++i) {
            std::string path = dir + "/f" + std::to_string(count) + "_" + std::to_string(i);
            TestEnvironment::writeFile(path, "abc");
            text += path + "\t";
        }
        client.SyncParams().listText = wxString::FromUTF8(text);
        client.SyncParams().fullPath = true;
        client.SyncParams().targetPath = "/campaign/";
        client.SyncParams().flags = R2A_SYNC_COPIES;
        R2AFileListFromMixedSource list(&client);
        list.FillList(wxString(), wxString());
        Json::Value page1 = Read(factory->MakeManifestMsg(&list, 15, 5, 123));
        EXPECT_EQ(page1["bytes_total"], Json::Value("123"));
        EXPECT_EQ(page1["files"].size(), 15u);
        // A full page is not marked as last even when nothing remains. With 15 files a second page
        // without "files" carries the mark.
        EXPECT_EQ(page1["last"].asInt(), 0);
        EXPECT_FALSE(factory->allAnnounced);
        const Json::Value &entry = page1["files"][0];
        EXPECT_EQ(entry["hash"].asString(), "900150983cd24fb0d6963f7d28e17f72");
        EXPECT_EQ(entry["path"].asString(), "/campaign/");
        EXPECT_EQ(entry["size"].asUInt(), 3u);
        EXPECT_EQ(entry["type"].asString(), "file");
        EXPECT_EQ(entry["writable"].asInt(), 0);
        EXPECT_EQ(entry["copy_when_exists"].asInt(), 2);
        // The same call goes on after the items already announced, so it returns the rest and not
        // the first page again.
        Json::Value page2 = Read(factory->MakeManifestMsg(&list, 15, 5, 123));
        EXPECT_EQ(page2["last"].asInt(), 1);
        EXPECT_TRUE(factory->allAnnounced);
        EXPECT_EQ(page2.isMember("files"), count == 16);
        EXPECT_EQ(page2.get("files", Json::Value()).size(), count == 15 ? 0u : 1u);
    }
}

// A file beyond 4 GiB is announced with its real size (the PUT sends all of it).
TEST_F(MsgFactoryTest, ManifestSizesAreSixtyFourBit)
{
    std::string path = TestEnvironment::makeTempDir("big") + "/big.bin";
    // truncate sets the length without writing the data. The size is 2^32 + 5, so a value cut to
    // 32 bits would show up as 5.
    ASSERT_EQ(TestEnvironment::run("truncate -s 4294967301 '" + path + "'"), 0);
    client.SyncParams().targetPath = "/campaign/";
    client.SyncParams().flags = 0;
    R2AFileList list(&client);
    FileItem *item = new FileItem(R2AFileList::UniqueId(), wxFileName(path), R2A_FILE, "");
    item->SetHash("00000000000000000000000000000000"); // no digest of 4 GiB in a unit test
    list.AddFileItem(item);
    EXPECT_EQ(item->GetSize(), 4294967301ull);
    Json::Value page = Read(factory->MakeManifestMsg(&list, 15, 5, 0));
    ASSERT_EQ(page["files"].size(), 1u);
    EXPECT_EQ(page["files"][0]["size"].asUInt64(), 4294967301ull);
    // A download item takes its size from storedSize, which must hold 64 bits as well.
    FileItemDL listed;
    listed.storedSize = 4294967301ll;
    EXPECT_EQ(listed.GetSize(), 4294967301ull);
}
} // namespace
