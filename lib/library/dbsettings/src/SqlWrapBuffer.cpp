/*
 * Keeps one SQL text at a time in memory from SQLite's allocator; format frees the held text
 * before it builds the new one, so an earlier result must not be passed back in as an argument.
 */
#include "SqlWrapBuffer.h"

#include "SqlWrapException.h"

#include <cstdarg>
#include <sqlite3.h>

SqlWrapBuffer::SqlWrapBuffer()
    : m_text(nullptr)
{ }

SqlWrapBuffer::~SqlWrapBuffer()
{
    clear();
}

void SqlWrapBuffer::clear()
{
    sqlite3_free(m_text);
    m_text = nullptr;
}

const char *SqlWrapBuffer::format(const char *fmt, ...)
{
    clear();
    va_list args;
    va_start(args, fmt);
    m_text = sqlite3_vmprintf(fmt, args);
    va_end(args);
    if (!m_text)
        throw SqlWrapException(SqlWrapException::SQLWRAP_ERROR, "Cannot allocate memory");
    return m_text;
}
