/*
 * Checks how ServersInfo reads, changes and stores server records for application 2 in a table
 * shared with other applications. SetServerList() takes the complete wanted list: records with id
 * -1 are inserted, known ids are updated, and visible rows missing from the list are deleted. The
 * tests therefore either start from GetServerList() or leave rows out on purpose. Results are
 * compared both in the object's cache and in the file, and two tests make the database refuse the
 * write to see that the two still agree.
 */
#include "ServersInfo.h"
#include "RecordsTestSupport.h"

#include <gtest/gtest.h>

#include <string>

using RecordsTest::SeedDatabase;

namespace {

ServerInfo server(const std::string &name, const std::string &pass)
{
    ServerInfo s;
    s.ServerName = name;
    s.Url = "ftp.example.org";
    s.ServerUser = "user";
    s.ServerPass = pass;
    return s;
}

// Gives one record as id, name and F or a dash, so 21:shared:F is a row flagged as belonging
// elsewhere. The order of the list is part of the comparison.
std::string names(const ServersInfo::List &list)
{
    std::string text;
    for (const ServerInfo &s : list)
        text += std::to_string(s.IDServer) + ":" + s.ServerName + ":"
                + (s.ForeignServer ? "F" : "-") + " ";
    return text;
}

// This application (2) and three others that share their servers in different ways, each
// with one server row, plus a row whose application is not registered. Written by python3,
// as another program would.
const char *const kOtherApplications = R"py(
con.executemany("INSERT INTO TApplications (IDApp, AppName, UsesCommonServers) VALUES (?,?,?)",
                [(2, 'Postwright', 1), (12, 'Hidden', 2), (14, 'Shared', 4), (16, 'Both', 6)])
con.executemany("INSERT INTO TServers (IDServer, IDApp, ServerName, ServerPass, CurlSwitches)"
                " VALUES (?,?,?,?,?)",
                [(20, 12, 'hidden', '', 0), (21, 14, 'shared', '', 2), (22, 16, 'both', '', 0),
                 (23, 99, 'orphan', '', 0)])
)py";

} // namespace

TEST(ServersInfo, NewRecordsGetIdsOverTheWholeTableAndPasswordsAreEnciphered)
{
    SeedDatabase seed;
    ASSERT_EQ(seed.python(kOtherApplications), 0);
    ASSERT_TRUE(seed.open());
    ServersInfo servers;
    servers.OpenDB(&seed.db, 2);

    // The list must start with the rows already visible, 21 and 22, because leaving them out would
    // delete them.
    ServersInfo::List list = servers.GetServerList(false);
    ServerInfo fallback = server("fallback", "");
    fallback.FallbackPass = "fall'back secret";
    fallback.SetInsecureSwitch(true);
    list.push_back(server("first", "pa'ss secret"));
    list.push_back(fallback);
    ASSERT_TRUE(servers.SetServerList(list));
    // Row 23 belongs to an unregistered application and is not listed, yet it counts for the ids,
    // so the new records get 24 and 25. Row 20 stays hidden: its application has the value 2,
    // while the visible ones have 4 and 6.
    EXPECT_EQ(names(servers.GetServerList(false)),
              "21:shared:F 22:both:- 24:first:- 25:fallback:- ");

    const std::string raw = seed.sql("SELECT group_concat(ServerPass, '|') FROM TServers "
                                     "WHERE IDServer IN (24, 25)");
    EXPECT_EQ(raw.find("secret"), std::string::npos) << raw;
    // Two empty passwords would join to a single bar, which would pass the search above without
    // proving anything.
    EXPECT_NE(raw, "|");
    EXPECT_EQ(seed.sql("SELECT IDApp || ':' || port || ':' || connections || ':' || IDProxy "
                       "|| ':' || CurlSwitches || ':' || comment FROM TServers WHERE IDServer=25"),
              "2:21:1:-1:1:Insert a comment about the server here");

    // Read back: clear passwords, the fallback as the password, switches as 0 or 1.
    ServerInfo read;
    ASSERT_TRUE(servers.GetServerByName("fallback", read));
    EXPECT_EQ(read.FallbackPass, "fall'back secret"); // the cache keeps the record as given
    servers.RefreshServers();
    ASSERT_TRUE(servers.GetServerByName("fallback", read));
    EXPECT_EQ(read.ServerPass, "fall'back secret");
    EXPECT_EQ(read.FallbackPass, "");
    EXPECT_TRUE(read.GetInsecureSwitch());
    EXPECT_EQ(servers.GetServerById(24).ServerPass, "pa'ss secret");
    EXPECT_EQ(servers.GetServerById(21).CurlSwitches, 1); // stored as 2

    ServerInfo unknown = servers.GetServerByName("absent");
    EXPECT_EQ(unknown.IDServer, -1);
    EXPECT_EQ(unknown.ServerName, "Enter a nickname for this server");
    EXPECT_EQ(unknown.port, 21);
    EXPECT_EQ(unknown.connections, 1);
}

TEST(ServersInfo, OnlyVisibleRowsOfOtherApplicationsAreChanged)
{
    SeedDatabase seed;
    ASSERT_EQ(seed.python(kOtherApplications), 0);
    ASSERT_TRUE(seed.open());
    ServersInfo servers;
    servers.OpenDB(&seed.db, 2);

    // The list given leaves out "both" (visible: deleted) and changes "shared".
    ServersInfo::List list;
    // Record 21 belongs to application 14. Changing it must keep that owner, which is why the
    // query below prints IDApp next to the id.
    ServerInfo shared = servers.GetServerById(21);
    shared.Url = "changed.example.org";
    list.push_back(shared);
    ServerInfo stranger = server("never stored", "x");
    stranger.IDServer = 77; // neither -1 nor in the table: not written
    list.push_back(stranger);
    ASSERT_TRUE(servers.SetServerList(list));

    // Joining a NULL Url would make the whole entry NULL, and group_concat skips NULLs, so ifnull
    // keeps rows 20 and 23 in the result.
    EXPECT_EQ(seed.sql("SELECT group_concat(IDServer || ':' || IDApp || ':' || "
                       "ifnull(Url, '')) FROM TServers"),
              "20:12:,21:14:changed.example.org,23:99:");
    EXPECT_EQ(names(servers.GetServerList(true)), "21:shared:F ");
    EXPECT_EQ(seed.db.log, "");
}

TEST(ServersInfo, FailedInsertGivesTheIdBackAndIsWrittenNextTime)
{
    SeedDatabase seed;
    seed.sql("INSERT INTO TApplications (IDApp, AppName) VALUES (2, 'Postwright');"
             "CREATE TRIGGER refuse BEFORE INSERT ON TServers "
             "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    ASSERT_TRUE(seed.open());
    ServersInfo servers;
    servers.OpenDB(&seed.db, 2);
    ASSERT_TRUE(servers.GetServerList(false).empty());
    ServersInfo::List list {server("account (PWT)", "secret")};
    // The record stays in the cache although the insert failed. It has to go back to id -1, since
    // a record with an id that is not in the table is taken as unknown and never inserted.
    EXPECT_FALSE(servers.SetServerList(list));
    EXPECT_EQ(servers.GetServerList(false).front().IDServer, -1);

    seed.sql("DROP TRIGGER refuse;");
    // WriteToDB() works from the cache, so the record is stored now without being handed over
    // again.
    EXPECT_TRUE(servers.WriteToDB());
    EXPECT_EQ(servers.GetServerList(false).front().IDServer, 1); // first id on an empty table
    EXPECT_EQ(seed.sql("SELECT IDServer || ServerName FROM TServers"), "1account (PWT)");

    // UpdateServer writes only a cached id.
    ServerInfo changed = servers.GetServerById(1);
    changed.comment = "slugs";
    // The first call finds id 1 in the cache and writes slugs. The second carries id 5, which is
    // not cached, so it neither changes row 1 nor adds a row.
    servers.UpdateServer(changed);
    changed.IDServer = 5;
    changed.comment = "other";
    servers.UpdateServer(changed);
    EXPECT_EQ(seed.sql("SELECT group_concat(comment) FROM TServers"), "slugs");
}

TEST(ServersInfo, CommitThatFailsRollsBackAndReportsFalse)
{
    SeedDatabase seed;
    seed.sql("INSERT INTO TApplications (IDApp, AppName) VALUES (2, 'Postwright');");
    ASSERT_TRUE(seed.open());
    ServersInfo servers;
    servers.OpenDB(&seed.db, 2);
    // A deferred foreign key fails only at COMMIT.
    seed.sql("CREATE TABLE TGate(id INTEGER PRIMARY KEY);"
             "CREATE TRIGGER gate AFTER INSERT ON TServers BEGIN "
             "INSERT INTO TGateRef(gate) VALUES (12345); END;"
             "CREATE TABLE TGateRef(gate INTEGER REFERENCES TGate(id) DEFERRABLE INITIALLY "
             "DEFERRED);");
    // SQLite keeps this setting per connection, so it has to be made on the one that ServersInfo
    // uses, and before a transaction starts, as it has no effect inside one.
    seed.db.ExecDML("PRAGMA foreign_keys=ON");
    ASSERT_TRUE(servers.GetServerList(false).empty());
    ServersInfo::List list {server("a", "b")};
    EXPECT_FALSE(servers.SetServerList(list));
    EXPECT_EQ(servers.GetServerList(false).front().IDServer, -1);
    EXPECT_EQ(seed.sql("SELECT count(*) FROM TServers"), "0");
    // The connection is usable again: no transaction was left open.
    EXPECT_TRUE(seed.db.BeginTransaction());
    EXPECT_TRUE(seed.db.CommitTransaction());
}
