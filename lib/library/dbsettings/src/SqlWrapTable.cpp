/*
 * Gives random access to a complete query result held as one flat array of texts. setRow picks the
 * current row, which starts at 0, and the reads by index or name then fetch from it, with numbers
 * parsed from the text at each read. The array has one owner, which frees it when destroyed or
 * assigned to. Pointers returned from the array die with it.
 */
#include "SqlWrapTable.h"

#include "SqlWrapException.h"

#include <cstdlib>
#include <cstring>
#include <sqlite3.h>

SqlWrapTable::SqlWrapTable()
    : SqlWrapTable(nullptr, 0, 0)
{ }

SqlWrapTable::SqlWrapTable(char **results, int rows, int columns)
    : m_columns(columns)
    , m_rows(rows)
    , m_currentRow(0)
    , m_results(results)
{ }

SqlWrapTable::SqlWrapTable(SqlWrapTable &other)
    : SqlWrapTable()
{
    takeFrom(other);
}

SqlWrapTable::SqlWrapTable(SqlWrapTable &&other)
    : SqlWrapTable()
{
    takeFrom(other);
}

SqlWrapTable &SqlWrapTable::operator=(SqlWrapTable &other)
{
    if (this != &other) {
        finalize();
        takeFrom(other);
    }
    return *this;
}

SqlWrapTable &SqlWrapTable::operator=(SqlWrapTable &&other)
{
    return *this = other;
}

SqlWrapTable::~SqlWrapTable()
{
    finalize();
}

void SqlWrapTable::takeFrom(SqlWrapTable &other)
{
    m_results = other.m_results;
    m_rows = other.m_rows;
    m_columns = other.m_columns;
    m_currentRow = other.m_currentRow;
    // Leaves the source without results, so its destructor frees nothing and its accessors throw.
    other.m_results = nullptr;
    other.m_rows = 0;
    other.m_columns = 0;
    other.m_currentRow = 0;
}

// Can be called again without effect. The row and column counts keep their old values, but the
// public reads go through checkResults first and so do not use them.
void SqlWrapTable::finalize()
{
    if (m_results) {
        sqlite3_free_table(m_results);
        m_results = nullptr;
    }
}

void SqlWrapTable::checkResults() const
{
    if (!m_results)
        throw SqlWrapException(SqlWrapException::SQLWRAP_ERROR, "Null Results pointer");
}

int SqlWrapTable::numFields()
{
    checkResults();
    return m_columns;
}

int SqlWrapTable::numRows()
{
    checkResults();
    return m_rows;
}

// Rows count from 0 and exclude the column names. An empty result has no valid row, so even
// setRow(0) throws; on failure the current row is unchanged.
void SqlWrapTable::setRow(int row)
{
    checkResults();
    if (row < 0 || row >= m_rows)
        throw SqlWrapException(SqlWrapException::SQLWRAP_ERROR, "Invalid row index requested");
    m_currentRow = row;
}

const char *SqlWrapTable::fieldName(int index)
{
    checkResults();
    if (index < 0 || index >= m_columns)
        throw SqlWrapException(SqlWrapException::SQLWRAP_ERROR, "Invalid field index requested");
    return m_results[index];
}

// With 3 columns, entries 0 to 2 are names and 3 to 5 are row 0; row 1, index 2 is entry (1 + 1) *
// 3 + 2 = 8. An SQL NULL is a null entry.
const char *SqlWrapTable::fieldValue(int index)
{
    checkResults();
    if (index < 0 || index >= m_columns)
        throw SqlWrapException(SqlWrapException::SQLWRAP_ERROR, "Invalid field index requested");
    // The first m_columns entries are the column names.
    return m_results[(m_currentRow + 1) * m_columns + index];
}

// Reads m_results without checking it, so callers run checkResults first. Case matters, and the
// first of several equal names wins.
int SqlWrapTable::columnOf(const char *name) const
{
    if (name) {
        for (int i = 0; i < m_columns; ++i) {
            if (m_results[i] && strcmp(name, m_results[i]) == 0)
                return i;
        }
    }
    throw SqlWrapException(SqlWrapException::SQLWRAP_ERROR, "Invalid field name requested");
}

const char *SqlWrapTable::fieldValue(const char *name)
{
    checkResults();
    return fieldValue(columnOf(name));
}

// nullValue stands in for SQL NULL alone. Other values are parsed by atoi from their leading
// digits: "12abc" gives 12, and a text without a number gives 0.
int SqlWrapTable::getIntField(int index, int nullValue)
{
    const char *value = fieldValue(index);
    return value ? atoi(value) : nullValue;
}

int SqlWrapTable::getIntField(const char *name, int nullValue)
{
    const char *value = fieldValue(name);
    return value ? atoi(value) : nullValue;
}

double SqlWrapTable::getFloatField(int index, double nullValue)
{
    const char *value = fieldValue(index);
    return value ? atof(value) : nullValue;
}

double SqlWrapTable::getFloatField(const char *name, double nullValue)
{
    const char *value = fieldValue(name);
    return value ? atof(value) : nullValue;
}

const char *SqlWrapTable::getStringField(int index, const char *nullValue)
{
    const char *value = fieldValue(index);
    // An empty text is a value and is returned as such; a null entry is what selects nullValue.
    return value ? value : nullValue;
}

const char *SqlWrapTable::getStringField(const char *name, const char *nullValue)
{
    const char *value = fieldValue(name);
    return value ? value : nullValue;
}

bool SqlWrapTable::fieldIsNull(int index)
{
    return fieldValue(index) == nullptr;
}

bool SqlWrapTable::fieldIsNull(const char *name)
{
    return fieldValue(name) == nullptr;
}
