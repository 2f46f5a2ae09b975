/*
 * Walks the rows of an SQLite statement and reads their columns as text, numbers or bytes. Whoever
 * creates the query has already stepped the statement once, so the first row is readable at once:
 * test eof, read the fields, then call nextRow. Reads by name look up the index and pass it to the
 * read by index, which checks it. An owning query finalizes its statement when destroyed or
 * assigned to; a borrowing one leaves that to the statement's owner.
 */
#include "SqlWrapQuery.h"

#include "SqlWrapException.h"

#include <cstring>
#include <sqlite3.h>

SqlWrapQuery::SqlWrapQuery()
    : m_db(nullptr)
    , m_statement(nullptr)
    , m_atEnd(true)
    , m_columns(0)
    , m_ownsStatement(false)
{ }

// The column count is taken once here and serves as the upper bound for later index checks. atEnd
// must report how the first step went: false for a row, true for done.
SqlWrapQuery::SqlWrapQuery(sqlite3 *db, sqlite3_stmt *statement, bool atEnd, bool ownsStatement)
    : m_db(db)
    , m_statement(statement)
    , m_atEnd(atEnd)
    , m_columns(statement ? sqlite3_column_count(statement) : 0)
    , m_ownsStatement(ownsStatement)
{ }

SqlWrapQuery::SqlWrapQuery(SqlWrapQuery &other)
    : SqlWrapQuery()
{
    takeFrom(other);
}

SqlWrapQuery::SqlWrapQuery(SqlWrapQuery &&other)
    : SqlWrapQuery()
{
    takeFrom(other);
}

SqlWrapQuery &SqlWrapQuery::operator=(SqlWrapQuery &other)
{
    if (this != &other) {
        finalizeQuietly();
        takeFrom(other);
    }
    return *this;
}

// The named parameter other is an lvalue here, so this calls the overload above and not itself.
SqlWrapQuery &SqlWrapQuery::operator=(SqlWrapQuery &&other)
{
    return *this = other;
}

SqlWrapQuery::~SqlWrapQuery()
{
    finalizeQuietly();
}

void SqlWrapQuery::takeFrom(SqlWrapQuery &other)
{
    m_db = other.m_db;
    m_statement = other.m_statement;
    m_atEnd = other.m_atEnd;
    m_columns = other.m_columns;
    m_ownsStatement = other.m_ownsStatement;
    // The statement now has one holder only.
    other.m_statement = nullptr;
    other.m_atEnd = true;
    other.m_columns = 0;
    other.m_ownsStatement = false;
}

void SqlWrapQuery::finalizeQuietly()
{
    try {
        finalize();
    } catch (const SqlWrapException &) {
        // A destructor or an assignment must not throw; the statement is gone either way.
    }
}

void SqlWrapQuery::throwNoStatement() const
{
    throw SqlWrapException(SqlWrapException::SQLWRAP_ERROR, "Null Virtual Machine pointer");
}

// Tells a missing statement from a bad index, since checkIndex sends both cases here: without a
// statement, checkStatement throws first and its message wins.
void SqlWrapQuery::throwBadIndex() const
{
    checkStatement();
    throw SqlWrapException(SqlWrapException::SQLWRAP_ERROR, "Invalid field index requested");
}

// Throws when there is no statement, so a default query or one whose statement was handed over
// cannot be tested this way.
bool SqlWrapQuery::eof()
{
    checkStatement();
    return m_atEnd;
}

void SqlWrapQuery::nextRow()
{
    checkStatement();
    int rc = sqlite3_step(m_statement);
    if (rc == SQLITE_ROW)
        return;
    if (rc == SQLITE_DONE) {
        m_atEnd = true;
        return;
    }
    rc = sqlite3_finalize(m_statement);
    m_statement = nullptr;
    throw SqlWrapException(rc, sqlite3_errmsg(m_db));
}

int SqlWrapQuery::numFields()
{
    checkStatement();
    return m_columns;
}

// Compares names exactly, including case, and the first of several equal names wins. The search
// runs on each call, so a loop over many rows can look the index up once and read by index.
int SqlWrapQuery::fieldIndex(const char *name)
{
    checkStatement();
    if (name) {
        for (int i = 0; i < m_columns; ++i) {
            const char *column = sqlite3_column_name(m_statement, i);
            if (column && strcmp(name, column) == 0)
                return i;
        }
    }
    throw SqlWrapException(SqlWrapException::SQLWRAP_ERROR, "Invalid field name requested");
}

const char *SqlWrapQuery::fieldName(int index)
{
    checkIndex(index);
    return sqlite3_column_name(m_statement, index);
}

const char *SqlWrapQuery::fieldDeclType(int index)
{
    checkIndex(index);
    return sqlite3_column_decltype(m_statement, index);
}

int SqlWrapQuery::fieldDataType(int index)
{
    checkIndex(index);
    return sqlite3_column_type(m_statement, index);
}

// Null for an SQL NULL. The text belongs to SQLite and lasts until the statement is stepped, reset
// or finalized, so copy it before nextRow if it is needed longer.
const char *SqlWrapQuery::fieldValue(int index)
{
    checkIndex(index);
    return reinterpret_cast<const char *>(sqlite3_column_text(m_statement, index));
}

const char *SqlWrapQuery::fieldValue(const char *name)
{
    return fieldValue(fieldIndex(name));
}

// A NULL reads as zero and stays NULL whatever is read from it; so only a zero read needs the
// column's type to tell NULL from a stored zero.
int SqlWrapQuery::getIntField(int index, int nullValue)
{
    checkIndex(index);
    const int value = sqlite3_column_int(m_statement, index);
    // With a nullValue of -1, a stored 0 stays 0 and a NULL becomes -1. With a nullValue of 0 both
    // answers are the same, so the type lookup is skipped.
    if (value == 0 && nullValue != 0 && sqlite3_column_type(m_statement, index) == SQLITE_NULL)
        return nullValue;
    return value;
}

int SqlWrapQuery::getIntField(const char *name, int nullValue)
{
    return getIntField(fieldIndex(name), nullValue);
}

double SqlWrapQuery::getFloatField(int index, double nullValue)
{
    checkIndex(index);
    const double value = sqlite3_column_double(m_statement, index);
    if (value == 0.0 && sqlite3_column_type(m_statement, index) == SQLITE_NULL)
        return nullValue;
    return value;
}

double SqlWrapQuery::getFloatField(const char *name, double nullValue)
{
    return getFloatField(fieldIndex(name), nullValue);
}

// SQLite answers no text for a NULL.
const char *SqlWrapQuery::getStringField(int index, const char *nullValue)
{
    checkIndex(index);
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, index));
    // Text can also be missing because SQLite ran out of memory; the type is then not NULL and the
    // caller gets a null pointer, not nullValue.
    if (!text && sqlite3_column_type(m_statement, index) == SQLITE_NULL)
        return nullValue;
    return text;
}

const char *SqlWrapQuery::getStringField(const char *name, const char *nullValue)
{
    return getStringField(fieldIndex(name), nullValue);
}

// An SQL NULL and a blob of no bytes both give a null pointer and length 0; fieldIsNull tells them
// apart.
const unsigned char *SqlWrapQuery::getBlobField(int index, int &length)
{
    checkIndex(index);
    // Read the bytes before their count, as SQLite asks.
    auto bytes = static_cast<const unsigned char *>(sqlite3_column_blob(m_statement, index));
    length = sqlite3_column_bytes(m_statement, index);
    return bytes;
}

const unsigned char *SqlWrapQuery::getBlobField(const char *name, int &length)
{
    return getBlobField(fieldIndex(name), length);
}

bool SqlWrapQuery::fieldIsNull(int index)
{
    return fieldDataType(index) == SQLITE_NULL;
}

bool SqlWrapQuery::fieldIsNull(const char *name)
{
    return fieldIsNull(fieldIndex(name));
}

void SqlWrapQuery::finalize()
{
    if (m_statement && m_ownsStatement) {
        int rc = sqlite3_finalize(m_statement);
        // Cleared before the throw, so that a later finalize or the destructor does not release
        // the same statement twice.
        m_statement = nullptr;
        if (rc != SQLITE_OK)
            throw SqlWrapException(rc, sqlite3_errmsg(m_db));
    }
}
