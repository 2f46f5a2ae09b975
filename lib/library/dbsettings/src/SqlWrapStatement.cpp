/*
 * Runs a compiled statement repeatedly: bind values, execute, then bind again. execDML resets the
 * statement itself, while a cursor from execQuery that has rows leaves it in progress, and reset
 * must be called before the next bind. That cursor borrows the statement, so this object has to
 * outlive it and must not be finalized while it is read. SQLite's failures become
 * SqlWrapException.
 */
#include "SqlWrapStatement.h"

#include "SqlWrapException.h"

#include <sqlite3.h>

SqlWrapStatement::SqlWrapStatement()
    : m_db(nullptr)
    , m_statement(nullptr)
{ }

SqlWrapStatement::SqlWrapStatement(sqlite3 *db, sqlite3_stmt *statement)
    : m_db(db)
    , m_statement(statement)
{ }

SqlWrapStatement::SqlWrapStatement(SqlWrapStatement &other)
    : SqlWrapStatement()
{
    takeFrom(other);
}

SqlWrapStatement::SqlWrapStatement(SqlWrapStatement &&other)
    : SqlWrapStatement()
{
    takeFrom(other);
}

SqlWrapStatement &SqlWrapStatement::operator=(SqlWrapStatement &other)
{
    if (this != &other) {
        // Finalize what this object held, or its statement would stay alive unowned.
        finalizeQuietly();
        takeFrom(other);
    }
    return *this;
}

SqlWrapStatement &SqlWrapStatement::operator=(SqlWrapStatement &&other)
{
    return *this = other;
}

SqlWrapStatement::~SqlWrapStatement()
{
    finalizeQuietly();
}

void SqlWrapStatement::takeFrom(SqlWrapStatement &other)
{
    m_db = other.m_db;
    m_statement = other.m_statement;
    // Without this both objects would finalize the same statement. The source keeps its m_db, so
    // using it afterwards fails in checkStatement, not in checkDB.
    other.m_statement = nullptr;
}

void SqlWrapStatement::finalizeQuietly()
{
    try {
        finalize();
    } catch (const SqlWrapException &) {
        // Destructors and assignments must not throw.
    }
}

void SqlWrapStatement::checkDB() const
{
    if (!m_db)
        throw SqlWrapException(SqlWrapException::SQLWRAP_ERROR, "Database not open");
}

void SqlWrapStatement::checkStatement() const
{
    if (!m_statement)
        throw SqlWrapException(SqlWrapException::SQLWRAP_ERROR, "Null Virtual Machine pointer");
}

// Resetting after a failed step returns that step's error code again and also leaves the statement
// ready for another run.
void SqlWrapStatement::throwFromReset()
{
    int rc = sqlite3_reset(m_statement);
    throw SqlWrapException(rc, sqlite3_errmsg(m_db));
}

int SqlWrapStatement::execDML()
{
    checkDB();
    checkStatement();
    int rc = sqlite3_step(m_statement);
    if (rc != SQLITE_DONE)
        throwFromReset();
    // SQLite counts the rows of the latest INSERT, UPDATE or DELETE on the connection; another
    // kind of statement leaves the earlier count standing.
    int changed = sqlite3_changes(m_db);
    rc = sqlite3_reset(m_statement);
    if (rc != SQLITE_OK)
        throw SqlWrapException(rc, sqlite3_errmsg(m_db));
    return changed;
}

SqlWrapQuery SqlWrapStatement::execQuery()
{
    checkDB();
    checkStatement();
    int rc = sqlite3_step(m_statement);
    // The statement now stands on its first row. SQLite refuses new bindings in this state until
    // it is reset.
    if (rc == SQLITE_ROW)
        return SqlWrapQuery(m_db, m_statement, false, false);
    if (rc == SQLITE_DONE) {
        // Ready to be bound and run again at once.
        sqlite3_reset(m_statement);
        return SqlWrapQuery(m_db, m_statement, true, false);
    }
    throwFromReset();
    // Not reached, as throwFromReset throws on every path; it is there because that method is not
    // declared noreturn.
    return SqlWrapQuery();
}

// A null value binds SQL NULL, and the length of -1 makes SQLite read up to the terminating zero.
// A position the statement lacks, such as 0, fails with "SQLITE_RANGE[25]: Error binding string
// param".
void SqlWrapStatement::bind(int position, const char *value)
{
    checkStatement();
    int rc = sqlite3_bind_text(m_statement, position, value, -1, SQLITE_TRANSIENT);
    if (rc != SQLITE_OK)
        throw SqlWrapException(rc, "Error binding string param");
}

void SqlWrapStatement::bind(int position, int value)
{
    checkStatement();
    int rc = sqlite3_bind_int(m_statement, position, value);
    if (rc != SQLITE_OK)
        throw SqlWrapException(rc, "Error binding int param");
}

void SqlWrapStatement::bind(int position, double value)
{
    checkStatement();
    int rc = sqlite3_bind_double(m_statement, position, value);
    if (rc != SQLITE_OK)
        throw SqlWrapException(rc, "Error binding double param");
}

// A null pointer binds SQL NULL whatever the length; a valid pointer with length 0 binds an empty
// blob.
void SqlWrapStatement::bind(int position, const unsigned char *bytes, int length)
{
    checkStatement();
    int rc = sqlite3_bind_blob(m_statement, position, bytes, length, SQLITE_TRANSIENT);
    if (rc != SQLITE_OK)
        throw SqlWrapException(rc, "Error binding blob param");
}

void SqlWrapStatement::bindNull(int position)
{
    checkStatement();
    int rc = sqlite3_bind_null(m_statement, position);
    if (rc != SQLITE_OK)
        throw SqlWrapException(rc, "Error binding NULL param");
}

// Rewinds the statement but keeps its bound values, so a parameter that is not bound again is
// reused in the next run.
void SqlWrapStatement::reset()
{
    if (!m_statement)
        return;
    int rc = sqlite3_reset(m_statement);
    if (rc != SQLITE_OK)
        throw SqlWrapException(rc, sqlite3_errmsg(m_db));
}

void SqlWrapStatement::finalize()
{
    if (!m_statement)
        return;
    int rc = sqlite3_finalize(m_statement);
    // Cleared before a possible throw, so the destructor does not finalize the statement a second
    // time.
    m_statement = nullptr;
    if (rc != SQLITE_OK)
        throw SqlWrapException(rc, sqlite3_errmsg(m_db));
}
