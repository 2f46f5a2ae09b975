/*
 * Turns a result code and a detail text into one message owned by the exception. The text comes
 * from SQLite's allocator, so copies duplicate it and the destructor returns it there with
 * sqlite3_free.
 */
#include "SqlWrapException.h"

#include <sqlite3.h>

SqlWrapException::SqlWrapException(int code, const char *detail, bool takeDetail)
    : m_code(code)
{
    // Code 5 with the detail "database is locked" gives "SQLITE_BUSY[5]: database is locked".
    // Formatting has to come before the release below, because it reads detail.
    m_message = sqlite3_mprintf("%s[%d]: %s", errorCodeAsString(code), code, detail ? detail : "");
    if (takeDetail && detail)
        sqlite3_free(const_cast<char *>(detail));
}

SqlWrapException::SqlWrapException(const SqlWrapException &other)
    : m_code(other.m_code)
    , m_message(other.m_message ? sqlite3_mprintf("%s", other.m_message) : nullptr)
{ }

SqlWrapException &SqlWrapException::operator=(const SqlWrapException &other)
{
    if (this != &other) {
        char *copy = other.m_message ? sqlite3_mprintf("%s", other.m_message) : nullptr;
        sqlite3_free(m_message);
        m_message = copy;
        m_code = other.m_code;
    }
    return *this;
}

SqlWrapException::~SqlWrapException()
{
    sqlite3_free(m_message);
}

const char *SqlWrapException::errorCodeAsString(int code)
{
    static const char *const names[] = {
            "SQLITE_OK",       "SQLITE_ERROR",     "SQLITE_INTERNAL", "SQLITE_PERM",
            "SQLITE_ABORT",    "SQLITE_BUSY",      "SQLITE_LOCKED",   "SQLITE_NOMEM",
            "SQLITE_READONLY", "SQLITE_INTERRUPT", "SQLITE_IOERR",    "SQLITE_CORRUPT",
            "SQLITE_NOTFOUND", "SQLITE_FULL",      "SQLITE_CANTOPEN", "SQLITE_PROTOCOL",
            "SQLITE_EMPTY",    "SQLITE_SCHEMA",    "SQLITE_TOOBIG",   "SQLITE_CONSTRAINT",
            "SQLITE_MISMATCH", "SQLITE_MISUSE",    "SQLITE_NOLFS",    "SQLITE_AUTH",
            "SQLITE_FORMAT",   "SQLITE_RANGE",
    };
    // The table is indexed by the code itself, so the order of its entries matters: 0 is SQLITE_OK
    // and 25 is SQLITE_RANGE. Codes beyond it, such as 100, go to the switch.
    if (code >= 0 && code < int(sizeof(names) / sizeof(names[0])))
        return names[code];
    switch (code) {
    case 100:
        return "SQLITE_ROW";
    case 101:
        return "SQLITE_DONE";
    case SQLWRAP_ERROR:
        return "SQLWRAP_ERROR";
    default:
        return "UNKNOWN_ERROR";
    }
}
