/*
 * Tests three record lists kept per application in the shared database: proxies, recent files and
 * confirmations. Each test fills a seed database with rows of several applications, opens a list
 * for application 2, and changes it through the list's own methods. The outcome is checked in the
 * list's cache, in the table by SQL, and often through a second connection that reads everything
 * afresh. Rows of other applications are included on purpose, as ids are shared by the whole table
 * while each list may touch only what it can see.
 */
#include "ConfirmationsInfo.h"
#include "ProxiesInfo.h"
#include "RecentFiles.h"
#include "RecordsTestSupport.h"

#include <gtest/gtest.h>

#include <string>

using RecordsTest::Reopened;
using RecordsTest::SeedDatabase;

namespace {

// Application 2 is the one under test. The UsesCommonProxies values 4 and 64 make the proxies of
// applications 3 and 4 visible to it, while the value 1 keeps those of application 5 private.
const char *const kApplications =
        "INSERT INTO TApplications (IDApp, AppName, UsesCommonProxies) VALUES "
        "(2, 'Postwright', 0), (3, 'Shares4', 4), (4, 'Shares64', 64), (5, 'Private', 1);";

// Writes each proxy as "id:name " in list order, so one comparison covers ids, names, order and
// count.
std::string proxyNames(ProxiesInfo &proxies)
{
    std::string text;
    for (const ProxyInfo &p : proxies.GetProxies())
        text += std::to_string(p.IDProxy) + ":" + p.ProxyName + " ";
    return text;
}

// No id is set here, so SetProxyList treats the proxy as new and numbers it.
ProxyInfo proxy(const std::string &name, const std::string &user, const std::string &pass)
{
    ProxyInfo p;
    p.SetProxy(name, "proxy.example", user, pass, 8080);
    return p;
}

} // namespace

TEST(ProxiesInfo, NewProxiesGetIdsAndPasswordsAreEnciphered)
{
    SeedDatabase seed;
    seed.sql(kApplications);
    ASSERT_TRUE(seed.open());
    {
        ProxiesInfo proxies;
        proxies.OpenDB(&seed.db, 2);
        EXPECT_EQ(proxyNames(proxies), "");
        proxies.SetProxyList({proxy("one", "u", "s3cret:@/"), proxy("two", "", "")});
        EXPECT_EQ(proxyNames(proxies), "1:one 2:two ");
        EXPECT_EQ(proxies.GetProxyId("two"), 2);
        // Names are compared with case; -1 means that there is no such proxy.
        EXPECT_EQ(proxies.GetProxyId("TWO"), -1);
        // The separators inside the password are percent-encoded (':' as %3A, '@' as %40, '/' as
        // %2F), so they cannot be taken for those of the address itself. Without a user, the part
        // before the host is left out.
        EXPECT_EQ(proxies.GetProxyURL(1), "u:s3cret%3A%40%2F@proxy.example:8080/");
        EXPECT_EQ(proxies.GetProxyURL(2), "proxy.example:8080/");
        EXPECT_EQ(proxies.GetProxyURL(9), "");
    }
    const std::string raw = seed.sql("SELECT ProxyPass FROM TProxies WHERE IDProxy=1");
    EXPECT_FALSE(raw.empty());
    EXPECT_EQ(raw.find("s3cret"), std::string::npos);

    Reopened again(seed.path);
    ASSERT_TRUE(again.ok);
    ProxiesInfo reread;
    reread.OpenDB(&again.db, 2);
    ProxyInfo one;
    one.ProxyName = "unchanged";
    // An unknown id answers false and leaves the caller's record as it was.
    EXPECT_FALSE(reread.GetProxyById(7, one));
    EXPECT_EQ(one.ProxyName, "unchanged");
    ASSERT_TRUE(reread.GetProxyById(1, one));
    EXPECT_EQ(one.ProxyPass, "s3cret:@/");
    EXPECT_EQ(one.GetProxyURL(false), "proxy.example:8080/");
    std::string name, url, user, pass;
    int port = 0;
    // The port is the return value, while the texts come back through the arguments, with the
    // password deciphered.
    EXPECT_EQ(one.GetProxy(name, url, user, pass, port), 8080);
    EXPECT_EQ(user + pass, "us3cret:@/");
}

TEST(ProxiesInfo, SharedRowsFollowTheSharingRules)
{
    SeedDatabase seed;
    seed.sql(kApplications);
    // Row 5 belongs to application 99, which is not registered, so no sharing value applies to it
    // and it stays hidden like the private row 4.
    seed.sql("INSERT INTO TProxies (IDProxy, IDApp, ProxyName, ProxyUrl, ProxyPort) VALUES "
             "(1, 2, 'own', 'a', 1), (2, 3, 'shared4', 'b', 2), (3, 4, 'shared64', 'c', 3), "
             "(4, 5, 'private', 'd', 4), (5, 99, 'orphan', 'e', 5);");
    ASSERT_TRUE(seed.open());
    ProxiesInfo proxies;
    proxies.OpenDB(&seed.db, 2);
    EXPECT_EQ(proxyNames(proxies), "1:own 2:shared4 3:shared64 ");

    std::vector<ProxyInfo> list = proxies.GetProxies();
    list[1].ProxyUrl = "b2";
    list.erase(list.begin() + 2); // the shared proxy of application 4 goes
    // The given list replaces all that the application can see: changed rows are updated, and
    // visible rows missing from it are deleted, even when another application made them.
    proxies.SetProxyList(list);
    // An updated shared row stays with the application that made it; rows outside the list
    // are untouched.
    EXPECT_EQ(seed.sql("SELECT group_concat(IDProxy || ':' || IDApp || ':' || ProxyUrl, ' ') "
                       "FROM TProxies"),
              "1:2:a 2:3:b2 4:5:d 5:99:e");

    proxies.SetProxyList({});
    // An empty list deletes every visible row; 4 and 5 were never visible, so they stay.
    EXPECT_EQ(seed.sql("SELECT group_concat(IDProxy, ' ') FROM TProxies"), "4 5");
    proxies.SetProxyList({proxy("new", "", "")});
    // The new id is one above the highest in the whole table, hidden rows included: 5 + 1 = 6.
    // Counting only visible rows would give an id already in use.
    EXPECT_EQ(proxyNames(proxies), "6:new ");
}

TEST(RecentFiles, CredentialsAreStrippedFromEveryRemoteAddress)
{
    const struct
    {
        const char *open;
        int remote;
        const char *kept;
    } cases[] = {
            {"ftp://user:pw@host/dir/a.txt", 1, "ftp://host/dir/a.txt"},
            {"ftp://u:p@ss@host/a@b.txt", 1, "ftp://host/a@b.txt"},
            {"ftp://host/dir/a@b.txt", 1, "ftp://host/dir/a@b.txt"},
            {"sftp://user@host:22/x", 0, "sftp://host:22/x"},
            {"user:pw@host/dir/f", 1, "host/dir/f"},
            {"host/dir/a@b.txt", 1, "host/dir/a@b.txt"},
            {"/home/me/a@b.txt", 0, "/home/me/a@b.txt"},
            {"me@notes.txt", -1, "me@notes.txt"},
    };
    for (const auto &c : cases) {
        RecentFile file;
        file.Set("shown", c.open, c.remote);
        EXPECT_EQ(file.ToOpen, c.kept) << c.open;
    }
    RecentFile shown;
    // The shown text is cleaned as well, or the password would still appear in the list.
    shown.Set("ftp://user:pw@host/a", "ftp://host/a", 1);
    EXPECT_EQ(shown.ToShow, "ftp://host/a");
}

TEST(RecentFiles, SavesByShownTextKeepsAgeAndPersists)
{
    SeedDatabase seed;
    seed.sql("INSERT INTO TRecentFiles (IDRecent, IDApp, IsRemote, ToShow, ToOpen) VALUES "
             "(1, 2, 1, 'stored', 'ftp://old:pw@host/s'), (2, 8, 0, 'other', '/o');");
    ASSERT_TRUE(seed.open());
    RecentFiles files;
    files.OpenDB(&seed.db, 2);
    // A reference to the live cache, so the saves and deletions below can be watched through it.
    std::vector<RecentFile> &cache = files.GetRecentFiles();
    ASSERT_EQ(cache.size(), 1u);
    EXPECT_EQ(cache[0].ToOpen, "ftp://host/s"); // a row stored with credentials

    RecentFile a, b;
    a.Set("a", "ftp://me:pw@host/a", 1);
    b.Set("b", "/local/b", 0);
    // Id 2 belongs to application 8, so the next free one is 3.
    EXPECT_EQ(files.SaveRecentFile(a), 3);
    EXPECT_EQ(files.SaveRecentFile(b), 4);
    RecentFile again;
    again.Set("stored", "ftp://x:y@host/new", 1);
    EXPECT_EQ(files.SaveRecentFile(again), 1); // same shown text: updated in place
    EXPECT_EQ(cache.size(), 3u);
    EXPECT_EQ(cache[0].ToOpen, "ftp://host/new");
    EXPECT_EQ(seed.sql("SELECT group_concat(IDRecent || ':' || ToOpen, ' ') FROM TRecentFiles"),
              "1:ftp://host/new 2:/o 3:ftp://host/a 4:/local/b");
    EXPECT_FALSE(files.DeleteRecentFile(2)); // another application's row
    // The oldest is the entry at the front. Saving "stored" again updated it in place without
    // making it younger, so it is the one to go.
    EXPECT_TRUE(files.DeleteOldest());
    EXPECT_EQ(cache.front().IDRecent, 3);
    // A lookup that finds nothing returns a record with id -1.
    EXPECT_EQ(files.GetRecentFileById(1).IDRecent, -1);

    Reopened reopened(seed.path);
    RecentFiles reread;
    reread.OpenDB(&reopened.db, 2);
    EXPECT_EQ(reread.GetRecentFilesCount(), 2);
    EXPECT_EQ(reread.GetRecentFileById(4).ToOpen, "/local/b");
    EXPECT_TRUE(reread.DeleteOldest());
    EXPECT_TRUE(reread.DeleteOldest());
    // Nothing is left to delete, so the answer is false.
    EXPECT_FALSE(reread.DeleteOldest());
}

TEST(ConfirmationsInfo, MatchesByIdOrTargetAndPersists)
{
    SeedDatabase seed;
    // Row 3 has the same target '/a' but belongs to application 9, so it must neither match nor
    // change.
    seed.sql("INSERT INTO TConfirmations (IDConfirmation, IDApp, Target, Type) VALUES "
             "(1, 2, '/a', 2), (2, 2, '/b', 4), (3, 9, '/a', 5);");
    ASSERT_TRUE(seed.open());
    {
        ConfirmationsInfo confirmations;
        confirmations.OpenDB(&seed.db, 2);
        std::vector<ConfirmationInfo> &cache = confirmations.GetConfirmations();
        ASSERT_EQ(cache.size(), 2u);

        ConfirmationInfo byTarget;
        byTarget.Set("/a", CT_SKIP);
        // Matched by target, so the existing id 1 is returned; the caller's record is not given
        // that id.
        EXPECT_EQ(confirmations.SaveConfirmation(byTarget), 1);
        EXPECT_EQ(byTarget.IDConfirmation, -1);

        ConfirmationInfo earlierWins;
        // Id 2 fits the second entry and "/a" the first. Entries are tried in order and either
        // match is enough, so entry 1 is updated and entry 2 stays as it was.
        earlierWins.Set("/a", CT_RESUME);
        earlierWins.IDConfirmation = 2; // the earlier entry has the target
        EXPECT_EQ(confirmations.SaveConfirmation(earlierWins), 1);

        ConfirmationInfo byId;
        // Here only the id matches, so the target itself is replaced. The apostrophe checks that
        // the text is quoted on its way into SQL.
        byId.Set("/b'renamed", CT_DEFAULT);
        byId.IDConfirmation = 2;
        EXPECT_EQ(confirmations.SaveConfirmation(byId), 2);

        ConfirmationInfo fresh;
        fresh.Set("/c", CT_ASK);
        // Neither id nor target is known, so a row is added with id 4, as 3 is taken by
        // application 9.
        EXPECT_EQ(confirmations.SaveConfirmation(fresh), 4);
        EXPECT_EQ(cache.size(), 3u);
        EXPECT_FALSE(confirmations.DeleteConfirmation(3));
        EXPECT_TRUE(confirmations.DeleteConfirmation(4));
        EXPECT_EQ(cache.size(), 2u);
        EXPECT_EQ(confirmations.GetConfirmationByTarget("/A").IDConfirmation, -1);
    }
    // The types are stored as numbers: CT_RESUME as 4 and CT_DEFAULT as 1. Renumbering them would
    // change the meaning of rows already saved.
    EXPECT_EQ(seed.sql("SELECT group_concat(IDConfirmation || ':' || IDApp || ':' || Target || "
                       "':' || Type, ' ') FROM TConfirmations"),
              "1:2:/a:4 2:2:/b'renamed:1 3:9:/a:5");
    Reopened reopened(seed.path);
    ConfirmationsInfo reread;
    reread.OpenDB(&reopened.db, 2);
    EXPECT_EQ(reread.GetConfirmationByTarget("/a").Type, CT_RESUME);
}
