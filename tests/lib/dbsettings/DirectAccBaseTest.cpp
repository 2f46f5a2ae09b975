#include "DirectAccBase.h"
#include "SqlWrapException.h"
#include "SqliteLockHolder.h"
#include "TestEnvironment.h"
#include "TraceSystem.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>
#include <wx/init.h>

namespace {

class DirectAccBaseTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { wxInitialize(); }
    static void TearDownTestSuite() { wxUninitialize(); }

    void SetUp() override
    {
        dir = TestEnvironment::makeTempDir("dab");
        logPath = dir + "/trace log.txt";
        TraceSystem::GetInstance()->Init(false, nullptr, "DbTest", wxString::FromUTF8(logPath),
                                         true, true, false, false);
    }
    void TearDown() override { TraceSystem::ReleaseInstance(); }

    // The access base's lines in the trace log so far.
    std::vector<std::string> logLines()
    {
        wxLog::FlushActive();
        std::istringstream text(TestEnvironment::readFile(logPath));
        std::vector<std::string> lines;
        for (std::string line; std::getline(text, line);) {
            if (line.find(":DirectAccBase.cpp:DirectAccBase::") != std::string::npos)
                lines.push_back(line);
        }
        return lines;
    }

    static bool isEmptyQuery(SqlWrapQuery &query)
    {
        try {
            query.eof();
        } catch (const SqlWrapException &e) {
            return std::string(e.errorMessage())
                    == "SQLWRAP_ERROR[1000]: Null Virtual Machine pointer";
        }
        return false;
    }

    static bool endsWith(const std::string &text, const std::string &end)
    {
        return text.size() >= end.size()
                && text.compare(text.size() - end.size(), end.size(), end) == 0;
    }

    std::string sqliteCli(const std::string &db, const std::string &sql)
    {
        return TestEnvironment::capture("sqlite3 '" + db + "' \"" + sql + "\" 2>&1");
    }

    std::string dir;
    std::string logPath;
};

} // namespace

TEST_F(DirectAccBaseTest, MemoryDatabaseAndRecreate)
{
    DirectAccBase memory;
    ASSERT_TRUE(memory.Init(":memory:", false));
    EXPECT_EQ(0, memory.ExecDML("CREATE TABLE jobs(id INTEGER PRIMARY KEY, state INTEGER)"));
    EXPECT_EQ(2,
              memory.ExecDML("INSERT INTO jobs(state) VALUES(1); INSERT INTO jobs(state) "
                             "VALUES(2); UPDATE jobs SET state = 3"));
    EXPECT_EQ(2, memory.ExecScalar("SELECT count(*) FROM jobs WHERE state = 3"));
    SqlWrapQuery query = memory.ExecQuery("SELECT id FROM jobs ORDER BY id");
    ASSERT_FALSE(query.eof());
    EXPECT_EQ(1, query.getIntField(0));

    std::string path = dir + "/queue.db";
    TestEnvironment::run("sqlite3 '" + path + "' 'CREATE TABLE old(x)'");
    DirectAccBase kept;
    ASSERT_TRUE(kept.Init(wxString::FromUTF8(path), false));
    EXPECT_EQ(1, kept.ExecScalar("SELECT count(*) FROM sqlite_master WHERE name = 'old'"));
    kept.Release();

    DirectAccBase recreated;
    ASSERT_TRUE(recreated.Init(wxString::FromUTF8(path), true));
    EXPECT_EQ(0, recreated.ExecScalar("SELECT count(*) FROM sqlite_master"));
    DirectAccBase fresh;
    EXPECT_TRUE(fresh.Init(wxString::FromUTF8(dir + "/new.db"), true));
    EXPECT_TRUE(logLines().empty());
}

TEST_F(DirectAccBaseTest, FailuresGiveNeutralResultsAndOneErrorLineEach)
{
    DirectAccBase db;
    EXPECT_FALSE(db.Init(wxString::FromUTF8(dir + "/missing/x.db"), false));
    EXPECT_EQ(-1, db.ExecDML("CREATE TABLE t(x)"));
    ASSERT_TRUE(db.Init(":memory:", false));
    db.ExecDML("CREATE TABLE t(n INTEGER UNIQUE)");
    EXPECT_EQ(-1, db.ExecDML("SELEC 1"));
    SqlWrapQuery bad = db.ExecQuery("SELECT nope FROM t");
    EXPECT_TRUE(isEmptyQuery(bad));
    EXPECT_EQ(-1, db.ExecScalar("SELECT n FROM t"));
    db.AddCompiledStatement(7, "INSERT INTO nowhere VALUES(1)");
    EXPECT_EQ(-1, db.ExecDML(7)); // never registered: no line of its own

    std::vector<std::string> expected = {
            "DirectAccBase::Init:",
            ": 14 : SQLITE_CANTOPEN[14]: unable to open database file",
            "DirectAccBase::ExecDML:",
            ": 1000 : SQLWRAP_ERROR[1000]: Database not open",
            "DirectAccBase::ExecDML:",
            ": 1 : SQLITE_ERROR[1]: near \"SELEC\": syntax error",
            "DirectAccBase::ExecQuery:",
            ": 1 : SQLITE_ERROR[1]: ",
            "DirectAccBase::ExecScalar:",
            ": 1000 : SQLWRAP_ERROR[1000]: Invalid scalar query",
            "DirectAccBase::AddCompiledStatement:",
            ": 1 : SQLITE_ERROR[1]: ",
    };
    std::vector<std::string> lines = logLines();
    ASSERT_EQ(expected.size() / 2, lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_NE(std::string::npos, lines[i].find(expected[2 * i])) << lines[i];
        EXPECT_TRUE(endsWith(lines[i], expected[2 * i + 1])) << lines[i];
    }
}

TEST_F(DirectAccBaseTest, NumberedStatementsRunWithIntegerParameters)
{
    DirectAccBase db;
    ASSERT_TRUE(db.Init(":memory:", false));
    db.ExecDML("CREATE TABLE q(job INTEGER UNIQUE, state INTEGER, server INTEGER)");
    db.AddCompiledStatement(1, "INSERT INTO q VALUES(?, ?, ?)");
    db.AddCompiledStatement(2, "SELECT job FROM q WHERE state = ? ORDER BY job");
    db.AddCompiledStatement(3, "SELECT count(*) FROM q WHERE server = ?");
    db.AddCompiledStatement(3, "SELECT 99"); // taken: the first text stays
    db.AddCompiledStatement(4, "UPDATE q SET state = ? WHERE job = ?");

    VParamList server {5};
    EXPECT_EQ(0, db.ExecScalar(3, &server)); // a count over no rows is a row
    for (int job : {10, 11, 12}) {
        VParamList row {job, job == 11 ? 1 : 0, 5};
        EXPECT_EQ(1, db.ExecDML(1, &row));
    }
    EXPECT_EQ(3, db.ExecScalar(3, &server));
    VParamList update {1, 12};
    EXPECT_EQ(1, db.ExecDML(4, &update));

    VParamList waiting {1};
    for (int run = 0; run < 2; ++run) {
        SqlWrapQuery query = db.ExecQuery(2, &waiting);
        ASSERT_FALSE(query.eof());
        EXPECT_EQ(11, query.getIntField(0)); // reset before each run: the first row again
    }

    VParamList duplicate {10, 0, 5};
    EXPECT_EQ(-1, db.ExecDML(1, &duplicate));
    EXPECT_EQ(-1, db.ExecDML(42, nullptr));
    SqlWrapQuery none = db.ExecQuery(42, nullptr);
    EXPECT_TRUE(isEmptyQuery(none));
    EXPECT_EQ(-1, db.ExecScalar(42, nullptr));

    std::vector<std::string> lines = logLines();
    ASSERT_EQ(2u, lines.size());
    EXPECT_TRUE(
            endsWith(lines[0], "]: 19 : SQLITE_CONSTRAINT[19]: UNIQUE constraint failed: q.job"))
            << lines[0];
    EXPECT_NE(std::string::npos, lines[1].find(":DirectAccBase::ExecScalar:"));
    EXPECT_TRUE(endsWith(lines[1],
                         "]: Invalid precompiled scalar query: no result set or no "
                         "fileds in result."))
            << lines[1];
}

TEST_F(DirectAccBaseTest, TextsReachSqliteAsSevenBitAscii)
{
    EXPECT_EQ("d_j_.db", DirectAccBase::ToAscii(wxString::FromUTF8("déjà.db")));
    EXPECT_EQ("ab", DirectAccBase::ToAscii(wxString("ab\0cd", 5)));

    DirectAccBase db;
    ASSERT_TRUE(db.Init(wxString::FromUTF8(dir + "/\xe6\x97\xa5.db"), false));
    struct stat info;
    EXPECT_EQ(0, stat((dir + "/_.db").c_str(), &info));
    db.ExecDML("CREATE TABLE t(v TEXT)");
    EXPECT_EQ(1, db.ExecDML(wxString::FromUTF8("INSERT INTO t VALUES('O''Neil é')")));
    // The text ends at its first NUL: the statement after it never runs.
    EXPECT_EQ(1, db.ExecDML(wxString("INSERT INTO t VALUES('x');\0DROP TABLE t;", 41)));
    db.Release();
    EXPECT_EQ("O'Neil _\nx\n", sqliteCli(dir + "/_.db", "SELECT v FROM t"));
}

TEST_F(DirectAccBaseTest, LockedDatabaseGivesNeutralResults)
{
    std::string path = dir + "/locked.db";
    DirectAccBase db;
    ASSERT_TRUE(db.Init(wxString::FromUTF8(path), false));
    db.ExecDML("CREATE TABLE t(n INTEGER)");
    db.AddCompiledStatement(1, "INSERT INTO t VALUES(?)");
    db.ExecDML("PRAGMA busy_timeout = 50"); // the test does not wait the default minute

    SqliteLockHolder holder(path);
    ASSERT_TRUE(holder.locked());
    VParamList one {1};
    EXPECT_EQ(-1, db.ExecDML("INSERT INTO t VALUES(0)"));
    EXPECT_EQ(-1, db.ExecDML(1, &one));
    SqlWrapQuery query = db.ExecQuery("SELECT n FROM t");
    EXPECT_TRUE(isEmptyQuery(query));
    EXPECT_EQ(-1, db.ExecScalar("SELECT count(*) FROM t"));
    holder.release();

    std::vector<std::string> lines = logLines();
    ASSERT_EQ(4u, lines.size());
    EXPECT_TRUE(endsWith(lines[0], "]: 5 : SQLITE_BUSY[5]: database is locked")) << lines[0];
    EXPECT_TRUE(endsWith(lines[1], "]: 5 : SQLITE_BUSY[5]: database is locked")) << lines[1];
    EXPECT_EQ(1, db.ExecDML(1, &one));
    EXPECT_EQ(1, db.ExecScalar("SELECT count(*) FROM t"));
}

TEST_F(DirectAccBaseTest, ScalarByNumberLeavesNoReadLockBehind)
{
    std::string path = dir + "/shared.db";
    DirectAccBase db;
    ASSERT_TRUE(db.Init(wxString::FromUTF8(path), false));
    db.ExecDML("CREATE TABLE t(n INTEGER)");
    db.AddCompiledStatement(1, "SELECT count(*) FROM t");
    EXPECT_EQ(0, db.ExecScalar(1));
    // Another process can write at once: the finished scalar holds no shared lock.
    EXPECT_EQ("", sqliteCli(path, "INSERT INTO t VALUES(1)"));
    EXPECT_EQ(1, db.ExecScalar(1));
}
