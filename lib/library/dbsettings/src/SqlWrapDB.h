/*
 * Wraps a connection that runs SQL directly or hands out the objects that do: a query steps
 * through rows, a table holds a whole result, a statement can be bound and rerun. Compiling and
 * executing need a successful open first.
 */
#pragma once

#include "SqlWrapQuery.h"
#include "SqlWrapStatement.h"
#include "SqlWrapTable.h"

struct sqlite3;
struct sqlite3_stmt;

// One SQLite connection. Every failure raises SqlWrapException.
class SqlWrapDB
{
public:
    static const int DEFAULT_BUSY_TIMEOUT_MS = 60000;

    SqlWrapDB();
    SqlWrapDB(const SqlWrapDB &) = delete;
    SqlWrapDB &operator=(const SqlWrapDB &) = delete;
    virtual ~SqlWrapDB();

    // ":memory:" gives a private in-memory database.
    void open(const char *path);
    void close();
    bool isOpen() const { return m_db != nullptr; }

    void setBusyTimeout(int milliseconds);

    int execDML(const char *sql);
    SqlWrapQuery execQuery(const char *sql);
    int execScalar(const char *sql);
    SqlWrapTable getTable(const char *sql);
    SqlWrapStatement compileStatement(const char *sql);
    bool tableExists(const char *name);
    // Answers 0 while no database is open, where the execution methods throw.
    int lastRowId();

private:
    void checkDB() const;
    sqlite3_stmt *compile(const char *sql);

    sqlite3 *m_db;
    int m_busyTimeoutMs;
};
