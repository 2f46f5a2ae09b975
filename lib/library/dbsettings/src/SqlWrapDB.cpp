#include "SqlWrapDB.h"

#include "SqlWrapBuffer.h"
#include "SqlWrapException.h"

#include <cstdlib>
#include <sqlite3.h>

SqlWrapDB::SqlWrapDB()
    : m_db(nullptr)
    , m_busyTimeoutMs(DEFAULT_BUSY_TIMEOUT_MS)
{ }

SqlWrapDB::~SqlWrapDB()
{
    close();
}

void SqlWrapDB::open(const char *path)
{
    close();
    sqlite3 *db = nullptr;
    int rc = sqlite3_open(path, &db);
    if (rc != SQLITE_OK) {
        // SQLite hands back a handle even on failure; it still has to be closed.
        SqlWrapException failure(rc, db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        sqlite3_close(db);
        throw failure;
    }
    m_db = db;
    setBusyTimeout(m_busyTimeoutMs);
}

void SqlWrapDB::close()
{
    if (m_db) {
        // A statement still alive keeps the connection until it is finalized, instead of
        // the connection leaking.
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

void SqlWrapDB::setBusyTimeout(int milliseconds)
{
    m_busyTimeoutMs = milliseconds;
    if (m_db)
        sqlite3_busy_timeout(m_db, m_busyTimeoutMs);
}

void SqlWrapDB::checkDB() const
{
    if (!m_db)
        throw SqlWrapException(SqlWrapException::SQLWRAP_ERROR, "Database not open");
}

sqlite3_stmt *SqlWrapDB::compile(const char *sql)
{
    checkDB();
    sqlite3_stmt *statement = nullptr;
    int rc = sqlite3_prepare_v2(m_db, sql, -1, &statement, nullptr);
    if (rc != SQLITE_OK)
        throw SqlWrapException(rc, nullptr);
    return statement;
}

int SqlWrapDB::execDML(const char *sql)
{
    checkDB();
    char *error = nullptr;
    int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, &error);
    if (rc != SQLITE_OK)
        throw SqlWrapException(rc, error, true);
    return sqlite3_changes(m_db);
}

SqlWrapQuery SqlWrapDB::execQuery(const char *sql)
{
    sqlite3_stmt *statement = compile(sql);
    int rc = sqlite3_step(statement);
    if (rc == SQLITE_ROW)
        return SqlWrapQuery(m_db, statement, false, true);
    if (rc == SQLITE_DONE)
        return SqlWrapQuery(m_db, statement, true, true);
    int finalized = sqlite3_finalize(statement);
    // An empty text compiles to no statement; its step failure has no finalize code.
    throw SqlWrapException(finalized != SQLITE_OK ? finalized : rc, sqlite3_errmsg(m_db));
}

int SqlWrapDB::execScalar(const char *sql)
{
    SqlWrapQuery query = execQuery(sql);
    if (query.eof() || query.numFields() < 1)
        throw SqlWrapException(SqlWrapException::SQLWRAP_ERROR, "Invalid scalar query");
    // A NULL first value has no text and reads as 0, as an empty text would.
    const char *value = query.fieldValue(0);
    int result = value ? atoi(value) : 0;
    query.finalize();
    return result;
}

SqlWrapTable SqlWrapDB::getTable(const char *sql)
{
    checkDB();
    char **results = nullptr;
    int rows = 0;
    int columns = 0;
    char *error = nullptr;
    int rc = sqlite3_get_table(m_db, sql, &results, &rows, &columns, &error);
    if (rc != SQLITE_OK)
        throw SqlWrapException(rc, error, true);
    return SqlWrapTable(results, rows, columns);
}

SqlWrapStatement SqlWrapDB::compileStatement(const char *sql)
{
    sqlite3_stmt *statement = compile(sql);
    return SqlWrapStatement(m_db, statement);
}

bool SqlWrapDB::tableExists(const char *name)
{
    checkDB();
    SqlWrapBuffer sql;
    // %q: the name is outside text and must stay inside its string literal.
    sql.format("select count(*) from sqlite_master where type='table' and name='%q'", name);
    return execScalar(sql) > 0;
}

int SqlWrapDB::lastRowId()
{
    return m_db ? static_cast<int>(sqlite3_last_insert_rowid(m_db)) : 0;
}
