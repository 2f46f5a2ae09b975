/*
 * Runs the profiles and lists controllers together through dispatcher messages and compares their
 * answers, the data files on disk and the error log with the expected results. A test about
 * loading writes profiles.data or lists.data first, because a Recipients object reads them in its
 * constructor; later changes stay in memory until its save(). Its destructor detaches both
 * controllers from the shared Neighbours, so a second Recipients on the same n plays the part of a
 * restarted program. Many comparisons are made on serialized text, where key order, compactness
 * and the closing line feed count as well.
 */
#include "RecipientsTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

using namespace RecipientsTest;
using TestEnvironment::readFile;
using TestEnvironment::writeFile;
namespace fs = std::filesystem;

namespace {

// Compared byte for byte with the saved file and with the GetLists answer, so both must use this
// compact form with the line feed at the end. The single list refers to profile 1, the default
// profile John.
const char kDefaultLists[] = "{\"counter\":1,\"headers\":[2,4,3],\"lists\":[{\"description\":"
                             "\"This is an example of list.\",\"id\":1,\"name\":\"Default List\","
                             "\"profiles\":[1]}]}\n";

// GoogleTest builds a new fixture for each test, so the log and the stored default list start
// afresh with n. Only the files on disk outlast a test.
struct RecipientsControllersTest : ::testing::Test
{
    // Without this, the files saved by one test would be loaded by the next one in the same data
    // folder.
    void SetUp() override { clearDataFolder(); }

    // Asks the attached controller, not the file, so it needs a living Recipients and shows
    // changes that are not saved yet. Each call parses a new copy; altering it does not touch the
    // controller.
    Json::Value lists() { return parse(n.ask(ListsController::GetListsMessage)); }
    Json::Value profiles() { return parse(n.ask(ProfilesController::GetProfilesMessage)); }
    Json::Value idRequest(const Json::Value &id)
    {
        Json::Value request(Json::objectValue);
        request["id"] = id;
        return request;
    }
    // Returns full paths, because the log line names the copy by its full path. The directory
    // iterator throws when the folder is missing, so a data file has to be written before this is
    // called.
    std::vector<std::string> keptAside(const std::string &name)
    {
        std::vector<std::string> found;
        // A reverse search limited to position 0 can match only at the start of the name, which
        // makes this a prefix test; lists.data itself does not match.
        for (const auto &entry : fs::directory_iterator(dataFolder()))
            if (entry.path().filename().string().rfind(name + ".unreadable-", 0) == 0)
                found.push_back(entry.path().string());
        return found;
    }

    // Must outlive each Recipients of a test: those are locals of the test body, and their
    // destructors still use this dispatcher.
    Neighbours n;
};

TEST_F(RecipientsControllersTest, MissingFilesGiveTheDefaultDocumentsWrittenAtSave)
{
    {
        Recipients recipients(n);
        EXPECT_FALSE(fs::exists(listsFile())); // nothing is written at start-up
        recipients.save();
    }
    EXPECT_EQ(readFile(listsFile()), kDefaultLists);
    const Json::Value document = parse(readFile(profilesFile()));
    // The column order is part of the default, so the array is compared as text. The serializer
    // adds the line feed.
    EXPECT_EQ(JsonHelper::WriteJsonToString(document["headers"]), "[2,4,6,5]\n");
    EXPECT_EQ(document["counter"].asInt(), 1);
    EXPECT_FALSE(document.isMember("headers_state"));
    const Json::Value john = document["profiles"][0];
    EXPECT_EQ(john["id"].asInt(), 1);
    EXPECT_EQ(john["name"].asString(), "John");
    EXPECT_EQ(john["surname"].asString(), "Doe");
    EXPECT_EQ(john["title"].asString(), "Unknown");
    EXPECT_EQ(john["app1"].asString(), "Gmail");
    for (const char *key : {"app2", "app3", "app4", "other_apps"})
        EXPECT_EQ(john[key].asString(), "") << key;
    // A missing file is the normal first start, unlike an unreadable one, and so leaves no log
    // line.
    EXPECT_TRUE(n.log.lines.empty()) << n.log.all();
}

// Compares the full answers before and after a restart, so ids, member order, names and the
// non-ASCII letter in the profile must all come back unchanged.
TEST_F(RecipientsControllersTest, ChangesSurviveARestart)
{
    std::string listsBefore, profilesBefore;
    {
        Recipients recipients(n);
        Json::Value profile = ProfilesController::getDefaultProfileData();
        profile["name"] = "Zoë";
        profile["email"] = "zoe@example.org";
        const int id = n.askJson(ProfilesController::SetProfileMessage, profile)["id"].asInt();
        // The default document has counter 1 for John, so the first new profile gets 2. The new
        // list gets 2 in the same way, and its duplicate becomes the third list.
        EXPECT_EQ(id, 2);
        Json::Value list = ListsController::getDefaultListData();
        list["name"] = "Spring";
        list["profiles"].append(id);
        list["profiles"].append(1);
        EXPECT_EQ(n.askJson(ListsController::SetListMessage, list)["id"].asInt(), 2);
        n.ask(ListsController::DuplicateListMessage, "{\"id\":2}");
        listsBefore = n.ask(ListsController::GetListsMessage);
        profilesBefore = n.ask(ProfilesController::GetProfilesMessage);
        recipients.save();
    }
    // The block above has ended, so the first pair of controllers is detached and gone before this
    // pair is attached and loads the files.
    Recipients restarted(n);
    EXPECT_EQ(n.ask(ListsController::GetListsMessage), listsBefore);
    EXPECT_EQ(n.ask(ProfilesController::GetProfilesMessage), profilesBefore);
    EXPECT_EQ(lists()["lists"][2]["name"].asString(), "Spring - Duplicate");
    EXPECT_EQ(readFile(listsFile()), listsBefore);
}

// The known profiles are 1, 3 and 4. From [4,2,1,4,3,1] the unknown 2 goes, then the second 4 and
// the second 1, which leaves [4,1,3]: the first occurrence decides the order.
TEST_F(RecipientsControllersTest, LoadingDropsUnknownAndRepeatedMembers)
{
    writeFile(profilesFile(),
              "{\"counter\":4,\"headers\":[2],\"profiles\":[{\"id\":1},{\"id\":3},"
              "{\"id\":4}]}");
    // The second list has no "profiles" key at all; after loading and saving it has an empty
    // array. No "headers" key is added to a document that lacks one.
    writeFile(listsFile(),
              "{\n  \"counter\": 2,\n  \"lists\": [{\"id\": 1, \"profiles\": "
              "[4, 2, 1, 4, 3, 1]}, {\"id\": 2}]\n}\n");
    Recipients recipients(n);
    EXPECT_EQ(JsonHelper::WriteJsonToString(lists()["lists"][0]["profiles"]), "[4,1,3]\n");
    recipients.save();
    // Rewritten compact, keys in byte order.
    EXPECT_EQ(
            readFile(listsFile()),
            "{\"counter\":2,\"lists\":[{\"id\":1,\"profiles\":[4,1,3]},{\"id\":2,\"profiles\":[]}]}"
            "\n");
}

// Here profile 1 does not exist, yet the built-in default list still names it. The unknown member
// goes only when the list is read from a file, so the first run shows [1] and the second, which
// loads the saved list, shows [].
TEST_F(RecipientsControllersTest, OnlyListsMissingKeepsTheSampleMemberUntilTheNextStart)
{
    writeFile(profilesFile(), "{\"counter\":0,\"headers\":[],\"profiles\":[]}\n");
    {
        Recipients recipients(n);
        EXPECT_EQ(JsonHelper::WriteJsonToString(lists()["lists"][0]["profiles"]), "[1]\n");
        recipients.save();
    }
    Recipients restarted(n);
    EXPECT_EQ(JsonHelper::WriteJsonToString(lists()["lists"][0]["profiles"]), "[]\n");
}

// For each faulty text, the original bytes must survive in a copy, one log line must name that
// copy, and the controller must go on with either the object it could read or the default
// document.
TEST_F(RecipientsControllersTest, AnUnreadableFileIsKeptAsideAndReported)
{
    struct Case
    {
        const char *text;
        bool partial; // an object was read before the fault
    };
    // The first text lacks its closing brace, but the list in it is complete and is used. In the
    // cases marked false nothing of the text is used and the default lists appear.
    const Case cases[] = {
            {"{\"counter\":3,\"lists\":[{\"id\":3,\"name\":\"Kept\"}]", true},
            {"garbage that is not JSON", false},
            {"[1,2,3]", false},
            {"\"text\"", false},
            // One document followed by more text: the rest would be lost at the next save.
            {"{\"counter\":3,\"lists\":[{\"id\":3,\"name\":\"Kept\"}]}x", true},
            {"{\"counter\":3,\"lists\":[{\"id\":3,\"name\":\"Kept\"}]}\n{\"lists\":[]}", true},
            // Bytes that are not UTF-8 would be read (and saved) as other text.
            {"{\"counter\":3,\"lists\":[{\"id\":3,\"name\":\"\xe9 M\"}]}", false},
    };
    // The folder and the log are cleared for each case; otherwise copies and lines of earlier
    // cases would spoil the counts of exactly one.
    for (const Case &c : cases) {
        clearDataFolder();
        n.log.lines.clear();
        writeFile(listsFile(), c.text);
        {
            Recipients recipients(n);
            const std::vector<std::string> copies = keptAside("lists.data");
            // Must be an ASSERT: the next lines read copies[0], which does not exist when nothing
            // was kept.
            ASSERT_EQ(copies.size(), 1u) << c.text;
            EXPECT_EQ(readFile(copies[0]), c.text);
            ASSERT_EQ(n.log.lines.size(), 1u) << n.log.all();
            EXPECT_EQ(n.log.lines[0], "Unreadable lists.data kept as " + copies[0]);
            EXPECT_EQ(readFile(listsFile()), c.text); // untouched until a save
            if (c.partial)
                EXPECT_EQ(lists()["lists"][0]["name"].asString(), "Kept");
            else
                EXPECT_EQ(n.ask(ListsController::GetListsMessage), kDefaultLists);
            recipients.save();
        }
        // The save has replaced the faulty text, so the next start finds a readable object.
        EXPECT_TRUE(parse(readFile(listsFile())).isObject()) << c.text;
    }
}

// With a folder in place of the file, neither reading nor keeping a copy can work. The controller
// answers with the defaults, and the save fails with a log line and leaves the folder as it is.
TEST_F(RecipientsControllersTest, AFileThatCannotBeReadIsNeitherEmptyNorOverwritten)
{
    fs::create_directories(listsFile()); // exists, but reads as nothing
    Recipients recipients(n);
    ASSERT_EQ(n.log.lines.size(), 1u) << n.log.all();
    EXPECT_EQ(n.log.lines[0].rfind("Unreadable lists.data could not be kept as ", 0), 0u);
    EXPECT_EQ(n.ask(ListsController::GetListsMessage), kDefaultLists);
    recipients.save();
    EXPECT_EQ(n.log.lines.back(), "Couldn't save lists.data");
    EXPECT_TRUE(fs::is_directory(listsFile()));
}

// The folder is created after loading, so start-up saw only a missing file and logged nothing; the
// single line comes from the save.
TEST_F(RecipientsControllersTest, AFailedWriteIsLogged)
{
    Recipients recipients(n);
    fs::create_directories(profilesFile()); // a folder where the file should go
    recipients.save();
    ASSERT_EQ(n.log.lines.size(), 1u) << n.log.all();
    EXPECT_EQ(n.log.lines[0], "Couldn't save profiles.data");
    // save() sends the profiles message first. Its failure must not keep the lists from being
    // written.
    EXPECT_EQ(readFile(listsFile()), kDefaultLists);
    // The -A option also shows hidden names, so a temporary file beginning with a dot would be
    // seen. The profiles.data in the result is the blocking folder.
    const std::string leftovers = TestEnvironment::capture("ls -A '" + dataFolder() + "'");
    EXPECT_EQ(leftovers, "lists.data\nprofiles.data\n"); // no temporary file left behind
}

// Wrong types stand in nearly every place: a text counter, a number for the headers, a number
// among the profiles, a text id, and an object where the array of lists belongs.
TEST_F(RecipientsControllersTest, OutsideDataOfAnyShapeIsReadSafely)
{
    writeFile(profilesFile(),
              "{\"counter\":\"x\",\"headers\":7,\"profiles\":[3,{\"id\":\"9\",\"name\":\"T\"},"
              "{\"id\":8,\"name\":\"E\"}]}");
    writeFile(listsFile(), "{\"counter\":1,\"lists\":{\"id\":1}}");
    Recipients recipients(n);
    EXPECT_EQ(lists()["lists"].size(), 0u);
    // The counter is raised to the largest id, so a new profile never takes id 8 again.
    Json::Value profile(Json::objectValue);
    profile["email"] = "new@example.com";
    // The largest numeric id is 8, so the new profile gets 9. Had the text id "9" counted, it
    // would have been 10.
    EXPECT_EQ(n.askJson(ProfilesController::SetProfileMessage, profile)["id"].asInt(), 9);
    // A text id counts as absent.
    EXPECT_EQ(n.ask(ProfilesController::GetProfileMessage, "{\"id\":\"9\"}"), "");
    EXPECT_EQ(n.log.lines.back(), "Missing \"id\" param on GetProfile");
    // A fractional id is cut to its whole part: 8.7 finds profile 8, named "E".
    EXPECT_EQ(
            parse(n.ask(ProfilesController::GetProfileMessage, "{\"id\":8.7}"))["name"].asString(),
            "E");
    n.ask(ProfilesController::ShowProfileColumnMessage, "{\"column\":3,\"show\":true}");
    // The stored headers were the number 7, which counts as no columns, so showing column 3 gives
    // [3].
    EXPECT_EQ(JsonHelper::WriteJsonToString(profiles()["headers"]), "[3]\n");
    // Nothing is compared here: with no list to find and a text in place of the ids, both messages
    // simply have to return.
    n.ask(ListsController::MoveProfilesToListMessage, "{\"id\":1,\"profiles\":\"x\"}");
    n.ask(ListsController::RemoveProfileFromListsMessage, "{\"id\":1}");
}

// The steps build on each other: list 2 is added, list 1 updated, list 2 duplicated as list 3, and
// list 3 filled, emptied in part and removed. Changing one step shifts the ids and indexes used
// after it.
TEST_F(RecipientsControllersTest, ListHandlersChangeTheDocument)
{
    Recipients recipients(n);
    // Unknown id: a new list with the next counter value, keeping extra keys.
    const Json::Value added = parse(
            n.ask(ListsController::SetListMessage, "{\"id\":40,\"name\":\"A\",\"extra\":true}"));
    EXPECT_EQ(added["id"].asInt(), 2);
    EXPECT_TRUE(added["extra"].asBool());
    // An update without "profiles" leaves the list without members.
    const Json::Value updated =
            parse(n.ask(ListsController::SetListMessage, "{\"id\":1,\"name\":\"B\"}"));
    EXPECT_EQ(updated["name"].asString(), "B");
    // An update replaces the record instead of merging into it, so the default description is gone
    // because the request did not repeat it.
    EXPECT_EQ(updated["description"].asString(), "");
    EXPECT_EQ(updated["profiles"].size(), 0u);
    // Duplicate answers the source record; the copy is appended.
    const Json::Value source = parse(n.ask(ListsController::DuplicateListMessage, "{\"id\":2}"));
    EXPECT_EQ(source["id"].asInt(), 2);
    EXPECT_EQ(lists()["lists"][2]["name"].asString(), "A - Duplicate");
    EXPECT_EQ(lists()["lists"][2]["id"].asInt(), 3);
    // Move appends missing ids in request order, once.
    const Json::Value moved = parse(
            n.ask(ListsController::MoveProfilesToListMessage, "{\"id\":3,\"profiles\":[5,1,5]}"));
    // 5 is taken, 1 is taken, the second 5 is already there. No profile 5 exists, so the ids are
    // not checked against the profiles here.
    EXPECT_EQ(JsonHelper::WriteJsonToString(moved["profiles"]), "[5,1]\n");
    EXPECT_EQ(n.ask(ListsController::GetNumberOfProfilesMessage, "{\"id\":3}"), "{\"number\":2}\n");
    EXPECT_EQ(n.ask(ListsController::GetNumberOfProfilesMessage, "{\"id\":99}"),
              "{\"number\":0}\n");
    // Removing a profile takes it out of every list.
    n.ask(ProfilesController::RemoveProfileMessage, "{\"id\":5}");
    // Removing profile 5 takes the id out of the list even though there is no such profile record.
    EXPECT_EQ(JsonHelper::WriteJsonToString(lists()["lists"][2]["profiles"]), "[1]\n");
    n.ask(ListsController::RemoveListsMessage, "{\"id\":3}");
    EXPECT_EQ(lists()["lists"].size(), 2u);
    EXPECT_EQ(n.ask(ListsController::GetListMessage, "{\"id\":3}"), "");
    EXPECT_TRUE(n.log.lines.empty()) << n.log.all(); // unknown ids are not logged
}

TEST_F(RecipientsControllersTest, ProfileHandlersChangeTheDocument)
{
    Recipients recipients(n);
    const Json::Value updated = parse(n.ask(ProfilesController::SetProfileMessage,
                                            "{\"id\":1,\"name\":\"Jo\",\"extra\":1,\"id2\":3}"));
    EXPECT_EQ(updated["name"].asString(), "Jo");
    EXPECT_EQ(updated["surname"].asString(), "");
    // Unlike a list, a profile keeps no keys of its own making from the request, and the surname
    // it omits becomes empty instead of staying "Doe".
    EXPECT_FALSE(updated.isMember("extra"));
    // Starting from the default [2,4,6,5], column 3 is appended; column 4, already shown, moves to
    // the end; column 6 is taken out.
    for (const auto &step : std::vector<std::pair<std::string, std::string>> {
                 {"{\"column\":3,\"show\":true}", "[2,4,6,5,3]\n"},
                 {"{\"column\":4,\"show\":true}", "[2,6,5,3,4]\n"},
                 {"{\"column\":6,\"show\":false}", "[2,5,3,4]\n"}}) {
        n.ask(ProfilesController::ShowProfileColumnMessage, step.first);
        EXPECT_EQ(JsonHelper::WriteJsonToString(profiles()["headers"]), step.second);
    }
    n.ask(ProfilesController::SetProfilesColumnsMessage, "{\"headers\":[3]}");
    // A request without "headers_state" stores the key with a null value. An absent key would read
    // as null too, so the next check proves that the key is present.
    EXPECT_TRUE(profiles()["headers_state"].isNull());
    EXPECT_TRUE(profiles().isMember("headers_state"));
}

TEST_F(RecipientsControllersTest, MissingKeysAreLoggedWithTheHandlersName)
{
    Recipients recipients(n);
    // Each message is sent with {"show":true}, which lacks the keys it needs. ShowProfileColumn
    // finds "show" but no "column", so half of its pair is refused as well.
    const std::pair<int, const char *> cases[] = {
            {ListsController::GetListMessage, "Missing \"id\" param on GetList"},
            {ListsController::RemoveListsMessage, "Missing \"id\" param on RemoveLists"},
            {ListsController::DuplicateListMessage, "Missing \"id\" param on DuplicateList"},
            {ListsController::MoveProfilesToListMessage,
             "Missing \"profiles\" param on MoveProfilesToList"},
            {ListsController::RemoveProfileFromListsMessage,
             "Missing \"id\" param on RemoveProfileFromLists"},
            {ListsController::GetNumberOfProfilesMessage,
             "Missing \"id\" param on GetNumberOfProfiles"},
            {ProfilesController::GetProfileMessage, "Missing \"id\" param on GetProfile"},
            {ProfilesController::RemoveProfileMessage, "Missing \"id\" param on RemoveProfile"},
            {ProfilesController::SetProfilesColumnsMessage,
             "Missing \"headers\" param on SetProfilesColumns"},
            {ProfilesController::ShowProfileColumnMessage,
             "Missing \"show\" or \"column\" param on ShowProfileColumn"},
    };
    // Both documents are joined into one text, so the comparison at the end shows that none of the
    // refused messages changed anything.
    const std::string before =
            n.ask(ListsController::GetListsMessage) + n.ask(ProfilesController::GetProfilesMessage);
    for (const auto &c : cases) {
        n.log.lines.clear();
        EXPECT_EQ(n.ask(c.first, "{\"show\":true}"), "") << c.second;
        ASSERT_EQ(n.log.lines.size(), 1u) << c.second;
        EXPECT_EQ(n.log.lines[0], c.second);
    }
    EXPECT_EQ(n.ask(ListsController::GetListsMessage)
                      + n.ask(ProfilesController::GetProfilesMessage),
              before);
}

} // namespace
