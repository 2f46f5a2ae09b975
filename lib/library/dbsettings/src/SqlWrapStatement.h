#pragma once

#include "SqlWrapQuery.h"

struct sqlite3;
struct sqlite3_stmt;

// One compiled statement that can be bound and run any number of times. Copying or assigning
// hands the statement over: the source keeps none afterwards.
class SqlWrapStatement
{
public:
    SqlWrapStatement();
    SqlWrapStatement(sqlite3 *db, sqlite3_stmt *statement);
    SqlWrapStatement(SqlWrapStatement &other);
    SqlWrapStatement(SqlWrapStatement &&other);
    SqlWrapStatement &operator=(SqlWrapStatement &other);
    SqlWrapStatement &operator=(SqlWrapStatement &&other);
    virtual ~SqlWrapStatement();

    // Rows changed; the statement is reset afterwards.
    int execDML();
    // A cursor that reads this statement without owning it.
    SqlWrapQuery execQuery();

    // Positions count from 1; texts and bytes are copied by SQLite at once.
    void bind(int position, const char *value);
    void bind(int position, int value);
    void bind(int position, double value);
    void bind(int position, const unsigned char *bytes, int length);
    void bindNull(int position);

    void reset();
    void finalize();

private:
    void takeFrom(SqlWrapStatement &other);
    void finalizeQuietly();
    void checkDB() const;
    void checkStatement() const;
    void throwFromReset();

    sqlite3 *m_db;
    sqlite3_stmt *m_statement;
};
