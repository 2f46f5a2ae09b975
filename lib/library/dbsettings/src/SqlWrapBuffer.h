#pragma once

// One SQL text formatted with SQLite's printf rules: %q doubles single quotes, %Q also wraps
// the text in quotes (NULL for a null argument), %s inserts unchanged, %d a decimal int.
class SqlWrapBuffer
{
public:
    SqlWrapBuffer();
    ~SqlWrapBuffer();
    SqlWrapBuffer(const SqlWrapBuffer &) = delete;
    SqlWrapBuffer &operator=(const SqlWrapBuffer &) = delete;

    // Replaces the held text; the result lives until the next format, clear or destruction.
    // (No printf format attribute: the compiler does not know %q and %Q.)
    const char *format(const char *fmt, ...);
    void clear();

    operator const char *() const { return m_text; }

private:
    char *m_text; // allocated by sqlite3_vmprintf
};
