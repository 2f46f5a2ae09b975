// Insert and select throughput of the SQLite wrapper against the same statements run through
// the raw SQLite C API, on an in-memory database. The ratio (wrapper time / raw time) is what
// counts: the wrapper should cost little over SQLite itself.
#include "SqlWrapDB.h"
#include "SqlWrapQuery.h"
#include "SqlWrapStatement.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sqlite3.h>
#include <string>

namespace {

// Also the divisor in report(), so one insert run and one select pass must each cover exactly this
// many rows.
const int kRows = 100000;
const int kRepeats = 5;
// Select passes per database: one pass takes only milliseconds.
const int kSelectPasses = 10;
// Inserts leave id out, so SQLite numbers the rows itself, from 1 in an empty table.
const char *kCreate = "CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT, n INTEGER)";
const char *kInsert = "INSERT INTO t(name, n) VALUES(?, ?)";
const char *kSelect = "SELECT id, name, n FROM t";

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// One transaction spans all the rows; without it each insert would commit on its own and the
// commits would weigh on the time.
void insertRaw(sqlite3 *db)
{
    sqlite3_stmt *insert = nullptr;
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_prepare_v2(db, kInsert, -1, &insert, nullptr);
    for (int i = 0; i < kRows; ++i) {
        sqlite3_bind_text(insert, 1, "a name of some length", -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(insert, 2, i);
        if (sqlite3_step(insert) != SQLITE_DONE)
            abort();
        // The count is dropped; the call only adds its cost to the raw time.
        sqlite3_changes(db);
        // A stepped statement must be reset before it takes new bindings; otherwise the next bind
        // fails with SQLITE_MISUSE.
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
}

// Row i (from 0) adds id i + 1, n = i and 97 for the letter 'a': 98, then 100, and so on. 100000
// rows give 10,009,700,000, which needs more than 32 bits.
long long selectRaw(sqlite3 *db)
{
    sqlite3_stmt *select = nullptr;
    sqlite3_prepare_v2(db, kSelect, -1, &select, nullptr);
    long long sum = 0;
    while (sqlite3_step(select) == SQLITE_ROW) {
        sum += sqlite3_column_int(select, 0) + sqlite3_column_int(select, 2);
        sum += sqlite3_column_text(select, 1)[0];
    }
    // An unfinalized statement would make sqlite3_close() refuse with SQLITE_BUSY.
    sqlite3_finalize(select);
    return sum;
}

void insertWrapped(SqlWrapDB &db)
{
    db.execDML("BEGIN");
    SqlWrapStatement insert = db.compileStatement(kInsert);
    for (int i = 0; i < kRows; ++i) {
        insert.bind(1, "a name of some length");
        insert.bind(2, i);
        insert.execDML();
    }
    insert.finalize();
    db.execDML("COMMIT");
}

// Reads the same columns into the same sum as selectRaw(), so both sides do equal work per row.
long long selectWrapped(SqlWrapDB &db)
{
    long long sum = 0;
    for (SqlWrapQuery query = db.execQuery(kSelect); !query.eof(); query.nextRow()) {
        sum += query.getIntField(0) + query.getIntField(2);
        sum += query.getStringField(1)[0];
    }
    return sum;
}

struct Timing
{
    // Far above any real run, so the first std::min replaces it.
    double insert = 1e9;
    double select = 1e9;
};

// Opening the database and creating the table stay outside the timed spans. best carries over
// between calls.
void timeRawOnce(Timing &best)
{
    sqlite3 *db = nullptr;
    sqlite3_open(":memory:", &db);
    sqlite3_exec(db, kCreate, nullptr, nullptr, nullptr);
    auto start = Clock::now();
    insertRaw(db);
    best.insert = std::min(best.insert, seconds(start));
    for (int pass = 0; pass < kSelectPasses; ++pass) {
        start = Clock::now();
        // The volatile store keeps the compiler from discarding the sum as unused.
        volatile long long sum = selectRaw(db);
        (void)sum;
        best.select = std::min(best.select, seconds(start));
    }
    sqlite3_close(db);
}

void timeWrappedOnce(Timing &best)
{
    SqlWrapDB db;
    db.open(":memory:");
    db.execDML(kCreate);
    auto start = Clock::now();
    insertWrapped(db);
    best.insert = std::min(best.insert, seconds(start));
    for (int pass = 0; pass < kSelectPasses; ++pass) {
        start = Clock::now();
        volatile long long sum = selectWrapped(db);
        (void)sum;
        best.select = std::min(best.select, seconds(start));
    }
}

// Takes seconds per kRows rows: raw 0.050 and wrapped 0.055 print 2000000 and 1818182 rows/s,
// ratio 1.100. Above 1 the wrapper is slower.
void report(const char *what, double raw, double wrapped)
{
    printf("%-7s raw %9.0f rows/s   wrapper %9.0f rows/s   ratio wrapper/raw time %.3f\n", what,
           kRows / raw, kRows / wrapped, wrapped / raw);
}

} // namespace

int main()
{
    // Runs alternate, after one warm-up of each, so that neither side gets a warmer cache.
    Timing warmUp;
    timeRawOnce(warmUp);
    timeWrappedOnce(warmUp);
    Timing raw;
    Timing wrapped;
    for (int r = 0; r < kRepeats; ++r) {
        timeRawOnce(raw);
        timeWrappedOnce(wrapped);
    }
    printf("SqlWrap vs raw SQLite C API, %d rows, best of %d (select: of %d), in-memory "
           "database\n",
           kRows, kRepeats, kRepeats * kSelectPasses);
    // Each side's best is taken separately, so the two may come from different repeats.
    report("insert", raw.insert, wrapped.insert);
    report("select", raw.select, wrapped.select);
    return 0;
}
