#pragma once

struct sqlite3;
struct sqlite3_stmt;

// A result cursor over one compiled statement. Copying or assigning hands the statement over:
// the source keeps none afterwards. A default query holds nothing and stands at its end.
class SqlWrapQuery
{
public:
    SqlWrapQuery();
    SqlWrapQuery(sqlite3 *db, sqlite3_stmt *statement, bool atEnd, bool ownsStatement = true);
    SqlWrapQuery(SqlWrapQuery &other);
    SqlWrapQuery(SqlWrapQuery &&other);
    SqlWrapQuery &operator=(SqlWrapQuery &other);
    SqlWrapQuery &operator=(SqlWrapQuery &&other);
    virtual ~SqlWrapQuery();

    bool eof();
    void nextRow();
    int numFields();

    int fieldIndex(const char *name);
    const char *fieldName(int index);
    const char *fieldDeclType(int index);
    int fieldDataType(int index);

    const char *fieldValue(int index);
    const char *fieldValue(const char *name);

    int getIntField(int index, int nullValue = 0);
    int getIntField(const char *name, int nullValue = 0);
    double getFloatField(int index, double nullValue = 0.0);
    double getFloatField(const char *name, double nullValue = 0.0);
    const char *getStringField(int index, const char *nullValue = "");
    const char *getStringField(const char *name, const char *nullValue = "");
    const unsigned char *getBlobField(int index, int &length);
    const unsigned char *getBlobField(const char *name, int &length);

    bool fieldIsNull(int index);
    bool fieldIsNull(const char *name);

    void finalize();

private:
    void takeFrom(SqlWrapQuery &other);
    // The checks of every read, inline; the throwing is not.
    void checkStatement() const
    {
        if (!m_statement)
            throwNoStatement();
    }
    void checkIndex(int index) const
    {
        if (!m_statement || index < 0 || index >= m_columns)
            throwBadIndex();
    }
    [[noreturn]] void throwNoStatement() const;
    [[noreturn]] void throwBadIndex() const;
    void finalizeQuietly();

    sqlite3 *m_db;
    sqlite3_stmt *m_statement;
    bool m_atEnd;
    int m_columns;
    bool m_ownsStatement;
};
