#pragma once

// The whole result of one query, held in memory (sqlite3_get_table). Copying or assigning
// hands the results over: the source keeps none afterwards.
class SqlWrapTable
{
public:
    SqlWrapTable();
    SqlWrapTable(char **results, int rows, int columns);
    SqlWrapTable(SqlWrapTable &other);
    SqlWrapTable(SqlWrapTable &&other);
    SqlWrapTable &operator=(SqlWrapTable &other);
    SqlWrapTable &operator=(SqlWrapTable &&other);
    virtual ~SqlWrapTable();

    int numFields();
    int numRows();
    void setRow(int row);

    const char *fieldName(int index);
    const char *fieldValue(int index);
    const char *fieldValue(const char *name);

    int getIntField(int index, int nullValue = 0);
    int getIntField(const char *name, int nullValue = 0);
    double getFloatField(int index, double nullValue = 0.0);
    double getFloatField(const char *name, double nullValue = 0.0);
    const char *getStringField(int index, const char *nullValue = "");
    const char *getStringField(const char *name, const char *nullValue = "");

    bool fieldIsNull(int index);
    bool fieldIsNull(const char *name);

    void finalize();

private:
    void takeFrom(SqlWrapTable &other);
    void checkResults() const;
    int columnOf(const char *name) const;

    int m_columns;
    int m_rows;
    int m_currentRow;
    char **m_results; // column names first, then the rows; released with sqlite3_free_table
};
