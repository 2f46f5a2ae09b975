#pragma once

#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "SqlWrapQuery.h"

class SqlWrapDB;
class SqlWrapException;
class CEncrypter2;

// Format code stored beside a global setting or a per-application setting.
enum EDataType {
    eDataInteger = 0,
    eDataText = 2,
};

// What SharedSettsDB::CopyGlobalSetting did.
enum EGlobalCopy {
    eGlobalCopied = 0,
    // The setting copied from is absent or stored empty.
    eGlobalNothingToCopy,
    // The new name is stored, also when another connection stored it since the table was
    // read (HasGlobalSetting answers true for it from then on).
    eGlobalNameTaken,
    // The database is read-only, or SQLite failed.
    eGlobalCopyFailed,
};

// One cached row of "TGlobalSettings"; value always holds the plain text.
struct SGlobalData
{
    bool encrypt = false;
    std::string value;
    EDataType format = eDataInteger;
    int id = 0;
};

// The connection to one settings database file. No exception leaves it: every SQLite failure
// becomes a default result, a two-line text on standard error and a remembered error code.
// Columns listed in "TEncryptedTables"/"TEncryptedFields" are enciphered on write through
// InsertIntoTable/UpdateTable and deciphered on read.
class SharedSettsDB
{
public:
    SharedSettsDB();
    explicit SharedSettsDB(const std::string &path);
    virtual ~SharedSettsDB();
    SharedSettsDB(const SharedSettsDB &) = delete;
    SharedSettsDB &operator=(const SharedSettsDB &) = delete;

    // Set before Init. The key enciphers flagged global settings; it is never logged.
    void SetGlobalSettingsKey(const std::string &key) { m_globalKey = key; }
    // Set before Init: the file is opened read-only and nothing is written to it.
    void SetReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool IsReadOnly() const { return m_readOnly; }

    bool Init(const std::string &path);

    // The current cursor.
    bool ExecQuery(const char *table, const char *sql);
    bool ExecQuery(const char *sql);
    bool ExecQuery(const std::string &table, const std::string &sql)
    {
        return ExecQuery(table.c_str(), sql.c_str());
    }
    bool ExecQuery(const std::string &sql) { return ExecQuery(sql.c_str()); }
    void FinalizeQuery();
    bool EndOfQuery();
    void NextRowQuery();
    int NumFieldsQuery();
    std::string GetFieldNameQuery(int index);
    std::string GetStringFieldQuery(const std::string &field, const std::string &def);
    std::string GetStringFieldQueryFromTable(const std::string &table, const std::string &field,
                                             const std::string &def);
    int GetIntFieldQuery(const std::string &field, int def);
    int GetIntFieldQueryFromTable(const std::string &table, const std::string &field, int def);

    // A cursor owned by the caller; the current cursor is left alone.
    bool ExecAndReturnQuery(const char *sql, SqlWrapQuery &query);
    std::string GetStringFieldUsingQuery(SqlWrapQuery &query, const std::string &table,
                                         const std::string &field, const std::string &def);
    int GetIntFieldUsingQuery(SqlWrapQuery &query, const std::string &field, int def);

    // Statements.
    bool ExecDML(const char *sql);
    bool ExecDML(const std::string &sql) { return ExecDML(sql.c_str()); }
    void EmptyTable(const std::string &table);
    // quoteNames: the table and column names were read from a database and enter the SQL as
    // quoted identifiers; the library's own names go in as they are.
    bool InsertIntoTable(const std::string &table, const std::list<std::string> &fields,
                         const std::list<std::string> &values, bool quoteNames = false);
    bool UpdateTable(const std::string &table, const std::list<std::string> &fields,
                     const std::list<std::string> &values, const std::string &condition,
                     bool quoteNames = false);
    int ExecScalar(const char *sql, int def);
    int ExecScalar(const std::string &sql, int def) { return ExecScalar(sql.c_str(), def); }
    int LastRowId();
    bool BeginTransaction();
    bool CommitTransaction();
    bool RollbackTransaction();

    virtual void SendToLog(const std::string &text);

    // Enciphered columns and global settings.
    bool ReadEncryptedInfo();
    int IsTableEncrypted(const std::string &table) const;
    bool IsFieldEncrypted(int index, const std::string &field) const;
    bool IsFieldEncrypted(const std::string &table, const std::string &field) const;
    bool GetGlobalSettingsTable();
    std::string GetGlobalSettingAsString(const std::string &name, const std::string &def);
    int GetGlobalSettingAsInt(const std::string &name, int def);
    void SetGlobalSetting(const std::string &name, const std::string &value, bool encrypt,
                          EDataType format);
    void SetGlobalSetting(const std::string &name, int value, bool encrypt);
    // Whether a global setting of that name is stored (whatever its value).
    bool HasGlobalSetting(const std::string &name);
    // Copies the row of global setting from as it is stored (value bytes, enciphering flag and
    // format; nothing is deciphered or enciphered) under the new name to, when to is free.
    EGlobalCopy CopyGlobalSetting(const std::string &from, const std::string &to);
    // The names of the other global settings stored exactly as name is: the same value bytes
    // of the same type and the same enciphering flag; in the order they were stored.
    std::vector<std::string> GlobalSettingsStoredAs(const std::string &name);
    void GenerateAutoPassword(std::string &key);
    bool SetDbPassword(const std::string &password);
    bool ResetDbPassword();
    std::string GetDbPassword() const;

    int GetLastError() const { return m_lastError; }

    // The SQL text with every single-quoted literal replaced by '?', for logs.
    static std::string MaskSqlLiterals(const std::string &sql);

protected:
    std::vector<std::string> m_encTables;
    std::vector<std::list<std::string>> m_encFields;
    bool m_globalsLoaded = false;
    std::map<std::string, SGlobalData> m_globals;
    SqlWrapDB *m_db = nullptr;
    SqlWrapQuery *m_query = nullptr;
    std::string m_queryTable;
    int m_lastError = 0;
    CEncrypter2 *m_fieldCipher = nullptr;
    CEncrypter2 *m_globalCipher = nullptr;

private:
    SqlWrapDB &Db();
    // Write-ahead log with full syncs for a writable connection.
    void UseWriteAheadLog();
    bool WriteGlobalSetting(const std::string &name, const std::string &value, bool encrypt,
                            EDataType format);
    void LogFailure(const std::string &text, const SqlWrapException &e);
    std::string Decipher(const std::string &table, const std::string &field,
                         const std::string &value) const;
    CEncrypter2 *GlobalCipher();
    bool ReencipherTables(CEncrypter2 *newCipher, bool clear);
    bool ReencipherTable(size_t index, CEncrypter2 *newCipher, bool clear);
    void ReloadGlobals();
    // The cached row of a global setting (the cache is loaded first); null when there is none.
    const SGlobalData *FindGlobal(const std::string &name);
    // The cache entry of the current row of a "TGlobalSettings" query.
    SGlobalData GlobalFromRow(SqlWrapQuery &query);

    std::string m_globalKey;
    bool m_readOnly = false;
};
