#pragma once

// The one failure type of the SQLite wrapper: an SQLite result code (or SQLWRAP_ERROR for the
// wrapper's own failures) and the text "<code name>[<code>]: <detail>".
class SqlWrapException
{
public:
    // The wrapper's own failures carry this code.
    static const int SQLWRAP_ERROR = 1000;

    // detail may be null (an empty detail). When takeDetail is set, detail is a text that
    // SQLite allocated for the caller; it is released once copied into the message.
    SqlWrapException(int code, const char *detail, bool takeDetail = false);
    SqlWrapException(const SqlWrapException &other);
    SqlWrapException &operator=(const SqlWrapException &other);
    virtual ~SqlWrapException();

    int errorCode() const { return m_code; }
    const char *errorMessage() const { return m_message ? m_message : ""; }

    // The name of an SQLite result code; "UNKNOWN_ERROR" for codes without one.
    static const char *errorCodeAsString(int code);

private:
    int m_code;
    char *m_message; // allocated by sqlite3_mprintf
};
