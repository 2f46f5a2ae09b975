#include "SqlWrapBinary.h"
#include "SqlWrapBuffer.h"
#include "SqlWrapDB.h"
#include "SqlWrapException.h"
#include "SqliteLockHolder.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace {

// The message of the exception that action raises; "" when it raises none.
std::string failureOf(const std::function<void()> &action, int *code = nullptr)
{
    try {
        action();
    } catch (const SqlWrapException &e) {
        if (code)
            *code = e.errorCode();
        return e.errorMessage();
    }
    return "";
}

std::string sqliteCli(const std::string &db, const std::string &sql)
{
    return TestEnvironment::capture("sqlite3 '" + db + "' \"" + sql + "\"");
}

class SqlWrapFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        path = TestEnvironment::makeTempDir("db") + "/test.db";
        db.open(path.c_str());
        db.execDML("CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT UNIQUE, score REAL, "
                   "data BLOB)");
    }
    std::string path;
    SqlWrapDB db;
};

} // namespace

TEST(SqlWrapException, MessageIsNameCodeAndDetail)
{
    struct Case
    {
        int code;
        const char *detail;
        const char *message;
    } cases[] = {
            {0, "not an error", "SQLITE_OK[0]: not an error"},
            {2, "x", "SQLITE_INTERNAL[2]: x"},
            {14, "unable to open", "SQLITE_CANTOPEN[14]: unable to open"},
            {25, "r", "SQLITE_RANGE[25]: r"},
            {26, "x", "UNKNOWN_ERROR[26]: x"},
            {100, "", "SQLITE_ROW[100]: "},
            {101, nullptr, "SQLITE_DONE[101]: "},
            {1000, "Database not open", "SQLWRAP_ERROR[1000]: Database not open"},
            {2067, "extended", "UNKNOWN_ERROR[2067]: extended"},
            {-1, "neg", "UNKNOWN_ERROR[-1]: neg"},
    };
    for (const Case &c : cases) {
        SqlWrapException e(c.code, c.detail);
        EXPECT_EQ(c.code, e.errorCode());
        EXPECT_STREQ(c.message, e.errorMessage());
    }
    // A detail that SQLite allocated is taken over; a copy owns its own text.
    SqlWrapException taken(1, sqlite3_mprintf("near %s", "x"), true);
    SqlWrapException copy(taken);
    taken = SqlWrapException(5, "busy");
    EXPECT_STREQ("SQLITE_ERROR[1]: near x", copy.errorMessage());
    EXPECT_STREQ("SQLITE_BUSY[5]: busy", taken.errorMessage());
}

TEST(SqlWrapBuffer, FormatsWithSqliteRules)
{
    SqlWrapBuffer buffer;
    EXPECT_STREQ("it''s", buffer.format("%q", "it's"));
    EXPECT_STREQ("'it''s'", buffer.format("%Q", "it's"));
    EXPECT_STREQ("NULL", buffer.format("%Q", static_cast<const char *>(nullptr)));
    EXPECT_STREQ("a'b", buffer.format("%s", "a'b"));
    EXPECT_STREQ("SELECT * FROM T WHERE id=-42 AND n='O''Neil'",
                 buffer.format("SELECT * FROM %s WHERE id=%d AND n=%Q", "T", -42, "O'Neil"));
    EXPECT_STREQ("SELECT * FROM T WHERE id=-42 AND n='O''Neil'", static_cast<const char *>(buffer));
    buffer.clear();
    EXPECT_EQ(nullptr, static_cast<const char *>(buffer));
}

TEST(SqlWrapBinary, EncodesFreeOfNulAndQuoteAndRoundTrips)
{
    SqlWrapBinary empty;
    empty.setBinary(nullptr, 0);
    EXPECT_STREQ("x", reinterpret_cast<const char *>(empty.getEncoded()));

    SqlWrapBinary quote;
    const unsigned char q = 0x27;
    quote.setBinary(&q, 1);
    const unsigned char *text = quote.getEncoded();
    EXPECT_EQ(0x01, text[0]);
    EXPECT_EQ(0x26, text[1]);
    EXPECT_EQ(0, text[2]);
    EXPECT_EQ(1, quote.getBinaryLength());
    EXPECT_EQ(0x27, quote.getBinary()[0]);

    std::mt19937 random(7);
    for (int size : {1, 2, 3, 254, 255, 256, 1000, 65536}) {
        std::vector<unsigned char> bytes(size);
        for (auto &b : bytes)
            b = static_cast<unsigned char>(random());
        // Every byte value, NULs and quotes included, in the larger inputs.
        for (int i = 0; i < size && i < 256; ++i)
            bytes[i] = static_cast<unsigned char>(i);
        SqlWrapBinary binary;
        binary.setBinary(bytes.data(), size);
        std::string encoded(reinterpret_cast<const char *>(binary.getEncoded()));
        EXPECT_EQ(std::string::npos, encoded.find('\''));
        EXPECT_LE(encoded.size() + 1, size_t(size) * 257 / 254 + 3);

        SqlWrapBinary decoded;
        decoded.setEncoded(reinterpret_cast<const unsigned char *>(encoded.c_str()));
        ASSERT_EQ(size, decoded.getBinaryLength());
        EXPECT_EQ(0, memcmp(bytes.data(), decoded.getBinary(), size)) << size;
    }

    SqlWrapBinary malformed;
    malformed.setEncoded(reinterpret_cast<const unsigned char *>("A\x01\x05"));
    EXPECT_EQ("SQLWRAP_ERROR[1000]: Cannot decode binary",
              failureOf([&] { malformed.getBinary(); }));
}

TEST_F(SqlWrapFile, BinaryTextStandsInsideAnSqlLiteral)
{
    const unsigned char bytes[] = {0, '\'', 1, 0x27, 0xff, 0, 'a'};
    SqlWrapBinary binary;
    binary.setBinary(bytes, sizeof bytes);
    SqlWrapBuffer sql;
    db.execDML(sql.format("INSERT INTO t(name) VALUES('%s')",
                          reinterpret_cast<const char *>(binary.getEncoded())));
    SqlWrapQuery query = db.execQuery("SELECT name FROM t");
    SqlWrapBinary back;
    back.setEncoded(reinterpret_cast<const unsigned char *>(query.fieldValue(0)));
    ASSERT_EQ(int(sizeof bytes), back.getBinaryLength());
    EXPECT_EQ(0, memcmp(bytes, back.getBinary(), sizeof bytes));
}

TEST_F(SqlWrapFile, WritesRowsThatTheSqliteCliReads)
{
    SqlWrapBuffer sql;
    EXPECT_EQ(1,
              db.execDML(sql.format("INSERT INTO t(name, score) VALUES(%Q, %d)",
                                    "O'Neil \"quoted\"", 3)));
    EXPECT_EQ(1, db.lastRowId());
    // A text carrying a NUL goes in as bytes through a bound blob.
    SqlWrapStatement insert = db.compileStatement("INSERT INTO t(name, data) VALUES(?, ?)");
    const unsigned char withNul[] = {'a', 0, 'b', '\''};
    insert.bind(1, "second");
    insert.bind(2, withNul, 4);
    EXPECT_EQ(1, insert.execDML());
    EXPECT_EQ(2, db.lastRowId());
    EXPECT_EQ(2, db.execDML("UPDATE t SET score = 1.5"));

    EXPECT_EQ("1|O'Neil \"quoted\"|1.5\n2|second|1.5\n",
              sqliteCli(path, "SELECT id, name, score FROM t ORDER BY id"));
    EXPECT_EQ("61006227\n", sqliteCli(path, "SELECT hex(data) FROM t WHERE id = 2"));
    EXPECT_EQ(2, db.execScalar("SELECT count(*) FROM t"));
}

TEST_F(SqlWrapFile, QueryReadsFieldsByIndexAndExactName)
{
    db.execDML("INSERT INTO t VALUES(1, 'one', 2.5, NULL); INSERT INTO t VALUES(2, NULL, NULL, "
               "x'00ff');");
    SqlWrapQuery query = db.execQuery("SELECT id, name, score, data FROM t ORDER BY id");
    ASSERT_FALSE(query.eof());
    EXPECT_EQ(4, query.numFields());
    EXPECT_STREQ("name", query.fieldName(1));
    EXPECT_STREQ("TEXT", query.fieldDeclType(1));
    EXPECT_EQ(SQLITE_INTEGER, query.fieldDataType(0));
    EXPECT_EQ(2, query.fieldIndex("score"));
    EXPECT_EQ("SQLWRAP_ERROR[1000]: Invalid field name requested",
              failureOf([&] { query.fieldIndex("Score"); }));
    EXPECT_EQ("SQLWRAP_ERROR[1000]: Invalid field index requested",
              failureOf([&] { query.fieldValue(4); }));
    EXPECT_STREQ("one", query.fieldValue("name"));
    EXPECT_DOUBLE_EQ(2.5, query.getFloatField("score"));
    EXPECT_EQ(2, query.getIntField(2));
    EXPECT_TRUE(query.fieldIsNull("data"));

    query.nextRow();
    ASSERT_FALSE(query.eof());
    EXPECT_EQ(nullptr, query.fieldValue(1));
    EXPECT_STREQ("none", query.getStringField("name", "none"));
    EXPECT_EQ(-7, query.getIntField("score", -7));
    EXPECT_DOUBLE_EQ(0.5, query.getFloatField(2, 0.5));
    int length = 0;
    const unsigned char *blob = query.getBlobField("data", length);
    ASSERT_EQ(2, length);
    EXPECT_EQ(0xff, blob[1]);

    query.nextRow();
    EXPECT_TRUE(query.eof());
    query.finalize();
    EXPECT_EQ("SQLWRAP_ERROR[1000]: Null Virtual Machine pointer", failureOf([&] { query.eof(); }));
}

// The typed readers answer the given null value for a NULL only: a stored zero, an empty text,
// an empty blob or a text that is no number reads as SQLite reads it.
TEST_F(SqlWrapFile, TypedReadersGiveTheNullValueForNullOnly)
{
    struct Case
    {
        const char *value;
        int asInt;
        double asFloat;
        const char *asText;
    };
    const Case cases[] = {
            {"NULL", -7, 0.5, "none"}, {"0", 0, 0.0, "0"},         {"0.0", 0, 0.0, "0.0"},
            {"''", 0, 0.0, ""},        {"x''", 0, 0.0, ""},        {"'abc'", 0, 0.0, "abc"},
            {"-0.0", 0, 0.0, "0.0"},   {"'12x'", 12, 12.0, "12x"}, {"3", 3, 3.0, "3"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        SqlWrapQuery query = db.execQuery(
                (std::string("SELECT ") + c.value + ", " + c.value + ", " + c.value).c_str());
        ASSERT_FALSE(query.eof());
        EXPECT_EQ(c.asInt, query.getIntField(0, -7));
        EXPECT_DOUBLE_EQ(c.asFloat, query.getFloatField(1, 0.5));
        EXPECT_STREQ(c.asText, query.getStringField(2, "none"));
        EXPECT_EQ("SQLWRAP_ERROR[1000]: Invalid field index requested",
                  failureOf([&] { query.getIntField(3); }));
        EXPECT_EQ("SQLWRAP_ERROR[1000]: Invalid field index requested",
                  failureOf([&] { query.getStringField(-1); }));
    }
}

TEST_F(SqlWrapFile, CopiesHandTheHandlesOver)
{
    db.execDML("INSERT INTO t(name) VALUES('a')");
    SqlWrapQuery first = db.execQuery("SELECT name FROM t");
    SqlWrapQuery second(first);
    EXPECT_STREQ("a", second.fieldValue(0));
    EXPECT_EQ("SQLWRAP_ERROR[1000]: Null Virtual Machine pointer", failureOf([&] { first.eof(); }));
    SqlWrapQuery third;
    third = second;
    EXPECT_FALSE(third.eof());
    EXPECT_NE("", failureOf([&] { second.numFields(); }));

    SqlWrapStatement statement = db.compileStatement("SELECT count(*) FROM t");
    SqlWrapStatement taken(statement);
    EXPECT_EQ("SQLWRAP_ERROR[1000]: Null Virtual Machine pointer",
              failureOf([&] { statement.execQuery(); }));
    EXPECT_STREQ("1", taken.execQuery().fieldValue(0));

    SqlWrapTable table = db.getTable("SELECT name FROM t");
    SqlWrapTable tableCopy(table);
    EXPECT_EQ("SQLWRAP_ERROR[1000]: Null Results pointer", failureOf([&] { table.numRows(); }));
    EXPECT_EQ(1, tableCopy.numRows());
}

TEST_F(SqlWrapFile, FailuresCarryTheirCodesAndTexts)
{
    db.execDML("INSERT INTO t(name) VALUES('dup')");
    SqlWrapDB closed;
    SqlWrapQuery none;
    SqlWrapTable noResults;
    SqlWrapStatement dupInsert = db.compileStatement("INSERT INTO t(name) VALUES('dup')");
    struct Case
    {
        const char *what;
        std::function<void()> action;
        int code;
        std::string message;
    } cases[] = {
            // A compile failure has an empty detail; exec hands back SQLite's own text.
            {"query syntax", [&] { db.execQuery("SELEC 1"); }, 1, "SQLITE_ERROR[1]: "},
            {"dml syntax", [&] { db.execDML("SELEC 1"); }, 1,
             "SQLITE_ERROR[1]: near \"SELEC\": syntax error"},
            {"table syntax", [&] { db.getTable("SELEC 1"); }, 1,
             "SQLITE_ERROR[1]: near \"SELEC\": syntax error"},
            {"compile", [&] { db.compileStatement("SELECT nope FROM t"); }, 1, "SQLITE_ERROR[1]: "},
            {"closed dml", [&] { closed.execDML("SELECT 1"); }, 1000,
             "SQLWRAP_ERROR[1000]: Database not open"},
            {"closed exists", [&] { closed.tableExists("t"); }, 1000,
             "SQLWRAP_ERROR[1000]: Database not open"},
            {"default query", [&] { none.eof(); }, 1000,
             "SQLWRAP_ERROR[1000]: Null Virtual Machine pointer"},
            {"no row scalar", [&] { db.execScalar("SELECT id FROM t WHERE id < 0"); }, 1000,
             "SQLWRAP_ERROR[1000]: Invalid scalar query"},
            {"no results", [&] { noResults.numFields(); }, 1000,
             "SQLWRAP_ERROR[1000]: Null Results pointer"},
            {"row index", [&] { db.getTable("SELECT name FROM t").setRow(1); }, 1000,
             "SQLWRAP_ERROR[1000]: Invalid row index requested"},
            {"constraint", [&] { dupInsert.execDML(); }, 19,
             "SQLITE_CONSTRAINT[19]: UNIQUE constraint failed: t.name"},
            {"bind range", [&] { dupInsert.bind(5, 1); }, 25,
             "SQLITE_RANGE[25]: Error binding int param"},
            {"bind text range", [&] { dupInsert.bind(0, "x"); }, 25,
             "SQLITE_RANGE[25]: Error binding string param"},
            {"bind null range", [&] { dupInsert.bindNull(9); }, 25,
             "SQLITE_RANGE[25]: Error binding NULL param"},
    };
    for (const Case &c : cases) {
        int code = -1;
        EXPECT_EQ(c.message, failureOf(c.action, &code)) << c.what;
        EXPECT_EQ(c.code, code) << c.what;
    }
    // The connection stays usable after every failure above.
    EXPECT_EQ(1, db.execScalar("SELECT count(*) FROM t"));
}

TEST(SqlWrapDB, OpenFailsForAMissingFolderAndMemoryWorks)
{
    SqlWrapDB db;
    int code = 0;
    std::string path = TestEnvironment::home() + "/no/such/folder/x.db";
    EXPECT_EQ("SQLITE_CANTOPEN[14]: unable to open database file",
              failureOf([&] { db.open(path.c_str()); }, &code));
    EXPECT_EQ(14, code);
    EXPECT_FALSE(db.isOpen());

    db.open(":memory:");
    db.execDML("CREATE TABLE q(n INTEGER)");
    EXPECT_EQ(0, db.execScalar("SELECT count(*) FROM q"));
    EXPECT_TRUE(db.tableExists("q"));
    EXPECT_FALSE(db.tableExists("Q2"));
}

TEST_F(SqlWrapFile, TableExistsTreatsTheNameAsText)
{
    db.execDML("CREATE TABLE \"we'ird\"(x)");
    struct Case
    {
        const char *name;
        bool exists;
    } cases[] = {
            {"t", true},
            {"we'ird", true},
            {"missing", false},
            {"x' OR '1'='1", false},
            {"' OR 1=1 --", false},
            {"t'; DROP TABLE t; --", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.exists, db.tableExists(c.name)) << c.name;
    EXPECT_EQ("t\nwe'ird\n",
              sqliteCli(path, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"));
}

TEST_F(SqlWrapFile, StatementWithoutRowsIsResetAndReusable)
{
    db.execDML("INSERT INTO t(id, name) VALUES(1, 'a'), (2, 'b')");
    SqlWrapStatement select = db.compileStatement("SELECT name FROM t WHERE id = ?");
    select.bind(1, 5);
    SqlWrapQuery missing = select.execQuery();
    EXPECT_TRUE(missing.eof());
    select.bind(1, 2);
    SqlWrapQuery found = select.execQuery();
    ASSERT_FALSE(found.eof());
    EXPECT_STREQ("b", found.fieldValue(0));

    // The query does not own the statement: finalizing it leaves the statement working.
    found.finalize();
    select.reset();
    select.bind(1, 1);
    EXPECT_STREQ("a", select.execQuery().fieldValue(0));
}

TEST_F(SqlWrapFile, TableHoldsTheWholeResult)
{
    db.execDML("INSERT INTO t(id, name, score) VALUES(1, 'a', 1.5), (2, NULL, NULL)");
    SqlWrapTable table = db.getTable("SELECT id, name, score FROM t ORDER BY id");
    EXPECT_EQ(3, table.numFields());
    EXPECT_EQ(2, table.numRows());
    EXPECT_STREQ("name", table.fieldName(1));
    EXPECT_STREQ("a", table.fieldValue("name"));
    EXPECT_DOUBLE_EQ(1.5, table.getFloatField(2));
    table.setRow(1);
    EXPECT_TRUE(table.fieldIsNull("name"));
    EXPECT_STREQ("-", table.getStringField(1, "-"));
    EXPECT_EQ(9, table.getIntField("score", 9));
    EXPECT_EQ(2, table.getIntField("id"));
    EXPECT_EQ("SQLWRAP_ERROR[1000]: Invalid field name requested",
              failureOf([&] { table.fieldValue("ID"); }));
}

TEST_F(SqlWrapFile, LockedDatabaseRaisesBusyAfterTheTimeOut)
{
    db.execDML("INSERT INTO t(name) VALUES('before')");
    SqlWrapStatement prepared = db.compileStatement("INSERT INTO t(name) VALUES(?)");
    SqliteLockHolder holder(path);
    ASSERT_TRUE(holder.locked());
    db.setBusyTimeout(50);
    int code = 0;
    EXPECT_EQ("SQLITE_BUSY[5]: database is locked",
              failureOf([&] { db.execDML("INSERT INTO t(name) VALUES('x')"); }, &code));
    EXPECT_EQ(5, code);
    EXPECT_EQ("SQLITE_BUSY[5]: database is locked",
              failureOf([&] { db.execQuery("SELECT count(*) FROM t"); }));
    prepared.bind(1, "y");
    EXPECT_EQ("SQLITE_BUSY[5]: database is locked", failureOf([&] { prepared.execDML(); }));
    holder.release();

    EXPECT_EQ(1, prepared.execDML());
    EXPECT_EQ("before\ny\n", sqliteCli(path, "SELECT name FROM t ORDER BY id"));
}

TEST_F(SqlWrapFile, DefaultBusyTimeOutWaitsForAShortLock)
{
    // The peer gives the lock up by itself after a moment; 60000 ms is ample to wait for it.
    SqliteLockHolder holder(path, 0.3);
    ASSERT_TRUE(holder.locked());
    EXPECT_EQ(1, db.execDML("INSERT INTO t(name) VALUES('waited')"));
    EXPECT_EQ("waited\n", sqliteCli(path, "SELECT name FROM t"));
}
