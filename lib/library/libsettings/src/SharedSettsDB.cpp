/*
 * Wraps one SQLite connection for the settings library and hides that some columns and global
 * settings are stored enciphered. Opening reads the list of enciphered columns, loads the global
 * settings into a cache and derives from them the key of the column cipher; later reads and writes
 * by table and column name go through that cipher. Global settings use a second cipher with its
 * own key, because they hold what the first one is built from. Query and statement calls turn
 * wrapper exceptions into a log entry and a false or default result. Changing the password
 * rewrites the enciphered columns in one transaction.
 */
#include "SharedSettsDB.h"

#include "IntToStr.h"
#include "Krypto/Encrypter2.h"
#include "SqlWrapBuffer.h"
#include "SqlWrapDB.h"
#include "SqlWrapException.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>
#include <sstream>

namespace {

const char *const kGlobalsTable = "TGlobalSettings";
const char *const kEncTables = "TEncryptedTables";
const char *const kEncFields = "TEncryptedFields";
const int kAutoKeyLength = 56;

// A read-only open goes through an SQLite URI, so the path is percent-encoded.
std::string ReadOnlyUri(const std::string &path)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string uri = "file:";
    // The unsigned type keeps bytes above 127 positive, as isalnum and the two table lookups
    // require. Byte 0xC3 gives indexes 12 and 3, hence %C3; a question mark in a file name becomes
    // %3F and so cannot start the query part that is appended at the end.
    for (unsigned char c : path) {
        if (isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += hex[c >> 4];
            uri += hex[c & 0x0F];
        }
    }
    return uri + "?mode=ro";
}

// Building a std::string from a null pointer is undefined, so a null text becomes an empty one
// here.
std::string Text(const char *value)
{
    return value ? value : "";
}

} // namespace

SharedSettsDB::SharedSettsDB() = default;

SharedSettsDB::SharedSettsDB(const std::string &path)
{
    Init(path);
}

// The cursor has to go before the connection: SQLite refuses to close a connection that still has
// unfinalized statements.
SharedSettsDB::~SharedSettsDB()
{
    delete m_fieldCipher;
    delete m_globalCipher;
    FinalizeQuery();
    if (m_db)
        m_db->close();
    delete m_db;
}

// Throws the same exception type as a failing statement, so a catch block around a query also
// covers a connection that was not created.
SqlWrapDB &SharedSettsDB::Db()
{
    if (!m_db)
        throw SqlWrapException(SqlWrapException::SQLWRAP_ERROR, "Database not open");
    return *m_db;
}

void SharedSettsDB::SendToLog(const std::string &text)
{
    fputs(text.c_str(), stderr);
}

void SharedSettsDB::LogFailure(const std::string &text, const SqlWrapException &e)
{
    SendToLog(text + "\n" + e.errorMessage() + "\n");
    m_lastError = e.errorCode();
}

// Replaces each quoted literal by a fixed marker so that stored values stay out of the log:
// x='it''s' AND y=2 becomes x='?' AND y=2. Bare numbers remain. A literal without a closing quote
// is swallowed up to the end of the text and masked as well.
std::string SharedSettsDB::MaskSqlLiterals(const std::string &sql)
{
    std::string out;
    out.reserve(sql.size());
    size_t i = 0;
    while (i < sql.size()) {
        if (sql[i] != '\'') {
            out += sql[i++];
            continue;
        }
        // Skip to the closing quote; a doubled quote stays inside the literal.
        ++i;
        while (i < sql.size()) {
            if (sql[i] == '\'' && i + 1 < sql.size() && sql[i + 1] == '\'') {
                i += 2;
            } else if (sql[i] == '\'') {
                ++i;
                break;
            } else {
                ++i;
            }
        }
        out += "'?'";
    }
    return out;
}

// m_readOnly must be set before this call, since it selects the URI form of the path and later
// keeps ReadEncryptedInfo from writing. After a failed open m_db still points to a closed object,
// so a non-null m_db does not prove that a file is open.
bool SharedSettsDB::Init(const std::string &path)
{
    delete m_db;
    m_db = new SqlWrapDB();
    try {
        // The temporary URI string lives until the end of this full expression, so its characters
        // stay valid for the whole open call.
        m_db->open(m_readOnly ? ReadOnlyUri(path).c_str() : path.c_str());
        // SQLite opens lazily: read the schema now, so that an empty, damaged or foreign file
        // counts as a failed open and is never written to.
        m_db->execScalar("SELECT COUNT(*) FROM sqlite_master");
    } catch (const SqlWrapException &e) {
        LogFailure("Failed to open database file: " + path, e);
        m_db->close();
        return false;
    }
    // Only a file that holds the settings tables is ever changed.
    return ReadEncryptedInfo();
}

void SharedSettsDB::UseWriteAheadLog()
{
    // A commit then costs one data sync of the log instead of four (journal, its folder,
    // journal header, database), and stays durable (synchronous FULL). The mode is stored in
    // the file, so this changes it once; where it cannot be changed (another process holds
    // the file, no shared memory) the rollback journal stays, which works as before.
    try {
        m_db->execDML("PRAGMA journal_mode=WAL");
        // Unlike the journal mode, the synchronous level belongs to the connection and is not kept
        // in the file, so it is set on each writable open.
        m_db->execDML("PRAGMA synchronous=FULL");
    } catch (const SqlWrapException &e) {
        // Goes to the log directly and not through LogFailure, so m_lastError reports no failure
        // for an open that carries on.
        SendToLog("The settings database keeps its rollback journal\n"
                  + std::string(e.errorMessage()) + "\n");
    }
}

// ---- the current cursor ----------------------------------------------------------------

bool SharedSettsDB::ExecQuery(const char *table, const char *sql)
{
    // There is one current cursor, so starting a query ends the previous one, even when the new
    // one then fails. Nested reads need ExecAndReturnQuery. The table name is kept only after
    // success; GetStringFieldQuery uses it to find out which columns to decipher.
    FinalizeQuery();
    m_query = new SqlWrapQuery();
    try {
        *m_query = Db().execQuery(sql);
    } catch (const SqlWrapException &e) {
        LogFailure("Exception in query: " + MaskSqlLiterals(Text(sql)), e);
        return false;
    }
    m_queryTable = Text(table);
    return true;
}

bool SharedSettsDB::ExecQuery(const char *sql)
{
    // With an empty table name GetStringFieldQuery finds no enciphered columns and returns the
    // stored text. For joins and other queries without a table, read such columns through
    // GetStringFieldQueryFromTable, which names the table for each field.
    return ExecQuery("", sql);
}

void SharedSettsDB::FinalizeQuery()
{
    if (!m_query)
        return;
    try {
        m_query->finalize();
    } catch (const SqlWrapException &) {
        // The statement is released either way; its last step already reported the failure.
    }
    delete m_query;
    m_query = nullptr;
    m_queryTable.clear();
}

// A missing cursor and a failing one both count as the end, so a loop that runs until the end of
// the query stops in either case.
bool SharedSettsDB::EndOfQuery()
{
    if (!m_query)
        return true;
    try {
        return m_query->eof();
    } catch (const SqlWrapException &e) {
        LogFailure("Exception in EndOfQuery", e);
        return true;
    }
}

void SharedSettsDB::NextRowQuery()
{
    if (!m_query)
        return;
    try {
        m_query->nextRow();
    } catch (const SqlWrapException &e) {
        LogFailure("Exception in NextRowQuery", e);
    }
}

int SharedSettsDB::NumFieldsQuery()
{
    if (!m_query)
        return 0;
    try {
        return m_query->numFields();
    } catch (const SqlWrapException &e) {
        LogFailure("Exception in NumFieldsQuery", e);
        return 0;
    }
}

std::string SharedSettsDB::GetFieldNameQuery(int index)
{
    if (!m_query)
        return std::string();
    try {
        return Text(m_query->fieldName(index));
    } catch (const SqlWrapException &e) {
        LogFailure("Exception in GetFieldNameQuery: " + IntToStr(index), e);
        return std::string();
    }
}

// Until ReadEncryptedInfo has built the cipher, and for columns not on its list, the stored text
// is returned unchanged.
std::string SharedSettsDB::Decipher(const std::string &table, const std::string &field,
                                    const std::string &value) const
{
    if (m_fieldCipher && IsFieldEncrypted(table, field))
        return m_fieldCipher->DeEncrypt(value);
    return value;
}

std::string SharedSettsDB::GetStringFieldQuery(const std::string &field, const std::string &def)
{
    return GetStringFieldQueryFromTable(m_queryTable, field, def);
}

std::string SharedSettsDB::GetStringFieldQueryFromTable(const std::string &table,
                                                        const std::string &field,
                                                        const std::string &def)
{
    if (!m_query)
        return std::string();
    return GetStringFieldUsingQuery(*m_query, table, field, def);
}

int SharedSettsDB::GetIntFieldQuery(const std::string &field, int def)
{
    if (!m_query)
        return def;
    return GetIntFieldUsingQuery(*m_query, field, def);
}

// The table name is not needed: only text columns are deciphered, so an integer is read the same
// way for each table.
int SharedSettsDB::GetIntFieldQueryFromTable(const std::string &, const std::string &field, int def)
{
    return GetIntFieldQuery(field, def);
}

// ---- a caller-owned cursor ---------------------------------------------------------------

bool SharedSettsDB::ExecAndReturnQuery(const char *sql, SqlWrapQuery &query)
{
    // The cursor belongs to the caller and m_query is left alone, so this can run inside a loop
    // over the current query.
    try {
        query = Db().execQuery(sql);
        return true;
    } catch (const SqlWrapException &e) {
        LogFailure("Exception in query: " + MaskSqlLiterals(Text(sql)), e);
        return false;
    }
}

std::string SharedSettsDB::GetStringFieldUsingQuery(SqlWrapQuery &query, const std::string &table,
                                                    const std::string &field,
                                                    const std::string &def)
{
    std::string value;
    try {
        value = Text(query.getStringField(field.c_str(), def.c_str()));
    } catch (const SqlWrapException &e) {
        LogFailure("Exception in GetStringFieldQuery: " + field, e);
        return def;
    }
    return Decipher(table, field, value);
}

int SharedSettsDB::GetIntFieldUsingQuery(SqlWrapQuery &query, const std::string &field, int def)
{
    try {
        return query.getIntField(field.c_str(), def);
    } catch (const SqlWrapException &e) {
        LogFailure("Exception in GetIntFieldQuery: " + field, e);
        return def;
    }
}

// ---- statements ----------------------------------------------------------------------------

bool SharedSettsDB::ExecDML(const char *sql)
{
    try {
        Db().execDML(sql);
        return true;
    } catch (const SqlWrapException &e) {
        LogFailure("Exception in ExecDML: " + MaskSqlLiterals(Text(sql)), e);
        return false;
    }
}

// Removes the rows and keeps the table. The name enters the SQL as it stands, so it must be a
// plain identifier and not a name read from a database.
void SharedSettsDB::EmptyTable(const std::string &table)
{
    SqlWrapBuffer sql;
    sql.format("DELETE FROM %s", table.c_str());
    ExecDML(sql);
}

bool SharedSettsDB::InsertIntoTable(const std::string &table, const std::list<std::string> &fields,
                                    const std::list<std::string> &values, bool quoteNames)
{
    // %w doubles a quote inside an identifier, which names read from a database need. Without
    // quoteNames, table and column names enter the SQL unchanged and must be plain identifiers.
    const char *nameFormat = quoteNames ? "\"%w\"" : "%s";
    SqlWrapBuffer name;
    std::string fieldText = "(";
    std::string valueText = "(";
    int tableIndex = IsTableEncrypted(table);
    // Fields and values pair up by position, and surplus entries of the longer list are ignored.
    // Fields A, B with values 1, x give (A,B) and ('1','x'): each value is written as a text
    // literal, and the column affinity turns it into a number where the column is numeric.
    size_t count = std::min(fields.size(), values.size());
    auto f = fields.begin();
    auto v = values.begin();
    SqlWrapBuffer quoted;
    for (size_t i = 0; i < count; ++i, ++f, ++v) {
        const char *separator = i + 1 == count ? ")" : ",";
        std::string value = *v;
        if (tableIndex >= 0 && m_fieldCipher && IsFieldEncrypted(tableIndex, *f))
            value = m_fieldCipher->Encrypt(value);
        // The buffers are reused on each pass, so their text is copied into a string before the
        // next format call overwrites it.
        fieldText += std::string(name.format(nameFormat, f->c_str())) + separator;
        valueText += std::string(quoted.format("%Q", value.c_str())) + separator;
    }
    SqlWrapBuffer sql;
    std::string tableName = name.format(nameFormat, table.c_str());
    // The collected lists are passed as arguments and not as the format, so percent signs inside
    // values survive.
    sql.format("INSERT INTO %s %s VALUES %s", tableName.c_str(), fieldText.c_str(),
               valueText.c_str());
    return ExecDML(sql);
}

// Works like InsertIntoTable for existing rows: fields A, B, values 1, x and condition ID=7 give
// UPDATE T SET A='1',B='x' WHERE ID=7. The condition is inserted as it stands, so the caller must
// quote its values, and enciphered columns cannot be compared with clear text there. True means
// that the statement ran, not that a row matched.
bool SharedSettsDB::UpdateTable(const std::string &table, const std::list<std::string> &fields,
                                const std::list<std::string> &values, const std::string &condition,
                                bool quoteNames)
{
    const char *pairFormat = quoteNames ? "\"%w\"=%Q" : "%s=%Q";
    std::string setText;
    int tableIndex = IsTableEncrypted(table);
    size_t count = std::min(fields.size(), values.size());
    auto f = fields.begin();
    auto v = values.begin();
    SqlWrapBuffer pair;
    for (size_t i = 0; i < count; ++i, ++f, ++v) {
        std::string value = *v;
        if (tableIndex >= 0 && m_fieldCipher && IsFieldEncrypted(tableIndex, *f))
            value = m_fieldCipher->Encrypt(value);
        setText += pair.format(pairFormat, f->c_str(), value.c_str());
        if (i + 1 < count)
            setText += ",";
    }
    SqlWrapBuffer sql;
    std::string tableName = pair.format(quoteNames ? "\"%w\"" : "%s", table.c_str());
    sql.format("UPDATE %s SET %s WHERE %s", tableName.c_str(), setText.c_str(), condition.c_str());
    return ExecDML(sql);
}

int SharedSettsDB::ExecScalar(const char *sql, int def)
{
    try {
        return Db().execScalar(sql);
    } catch (const SqlWrapException &e) {
        LogFailure("Exception in execScalar: " + MaskSqlLiterals(Text(sql)), e);
        return def;
    }
}

int SharedSettsDB::LastRowId()
{
    try {
        // Db() checks only the pointer, while a failed Init leaves a closed object behind it;
        // hence the second test.
        if (!Db().isOpen())
            throw SqlWrapException(SqlWrapException::SQLWRAP_ERROR, "Database not open");
        return m_db->lastRowId();
    } catch (const SqlWrapException &e) {
        LogFailure("Exception in lastRowId", e);
        return -1;
    }
}

// SQLite does not nest BEGIN, so this returns false while a transaction is open. SetDbPassword and
// ResetDbPassword therefore change nothing when called inside a caller's transaction.
bool SharedSettsDB::BeginTransaction()
{
    return ExecDML("BEGIN TRANSACTION");
}

bool SharedSettsDB::CommitTransaction()
{
    return ExecDML("COMMIT TRANSACTION");
}

bool SharedSettsDB::RollbackTransaction()
{
    return ExecDML("ROLLBACK TRANSACTION");
}

// ---- enciphered columns --------------------------------------------------------------------

bool SharedSettsDB::ReadEncryptedInfo()
{
    // The order matters: the table check comes before the first write, and the global settings are
    // read before the column cipher is built, because its key comes from them.
    bool exists = false;
    try {
        exists = Db().tableExists(kEncFields);
    } catch (const SqlWrapException &e) {
        LogFailure(std::string("Exception in query: table ") + kEncFields, e);
        return false;
    }
    if (!exists) {
        SendToLog(std::string("Table ") + kEncFields + " not found");
        return false;
    }
    // The file holds the settings tables: its first writes (a fresh copy's key number, just
    // below) already go through the write-ahead log.
    if (!m_readOnly)
        UseWriteAheadLog();

    SqlWrapBuffer sql;
    sql.format("SELECT * FROM %s JOIN %s ON %s=%s", kEncTables, kEncFields, "IDEncTable",
               "IDTable");
    try {
        SqlWrapQuery query = Db().execQuery(sql);
        while (!query.eof()) {
            std::string table = Text(query.getStringField("TableName", ""));
            std::string field = Text(query.getStringField("FieldName", ""));
            // m_encTables and m_encFields run in parallel and must grow together. Rows (T1,A),
            // (T1,B), (T2,C) give the tables T1, T2 and the field lists {A,B}, {C}; a repeated
            // pair is dropped.
            int index = IsTableEncrypted(table);
            if (index < 0) {
                m_encTables.push_back(table);
                m_encFields.push_back({field});
            } else if (!IsFieldEncrypted(index, field)) {
                m_encFields[index].push_back(field);
            }
            query.nextRow();
        }
    } catch (const SqlWrapException &e) {
        LogFailure("Exception in query: " + std::string(sql), e);
    }

    std::string key;
    if (GetGlobalSettingAsInt("UsesPassword", 0) != 0) {
        key = GetGlobalSettingAsString("EncryptionKey", "");
        // The flag is set but no key can be read: the generated key is used instead, and a
        // writable file has its flag put back to 0 to match.
        if (key.empty()) {
            if (!m_readOnly)
                SetGlobalSetting("UsesPassword", 0, false);
            GenerateAutoPassword(key);
        }
    } else {
        GenerateAutoPassword(key);
    }
    delete m_fieldCipher;
    m_fieldCipher = new CEncrypter2(key);
    return true;
}

// The comparison is case-sensitive although SQLite ignores case in names, so callers must spell
// tables and columns as the list in the database does. The index returned is also the index into
// m_encFields.
int SharedSettsDB::IsTableEncrypted(const std::string &table) const
{
    for (size_t i = 0; i < m_encTables.size(); ++i)
        if (m_encTables[i] == table)
            return static_cast<int>(i);
    return -1;
}

bool SharedSettsDB::IsFieldEncrypted(int index, const std::string &field) const
{
    // Accepts the -1 of IsTableEncrypted, so the two calls can be chained without a check between
    // them.
    if (index < 0 || static_cast<size_t>(index) >= m_encFields.size())
        return false;
    for (const std::string &name : m_encFields[index])
        if (name == field)
            return true;
    return false;
}

bool SharedSettsDB::IsFieldEncrypted(const std::string &table, const std::string &field) const
{
    return IsFieldEncrypted(IsTableEncrypted(table), field);
}

// ---- global settings -----------------------------------------------------------------------

CEncrypter2 *SharedSettsDB::GlobalCipher()
{
    // Without a key the cipher answers empty texts: a flagged value is never stored in clear.
    if (!m_globalCipher)
        m_globalCipher = new CEncrypter2(m_globalKey);
    return m_globalCipher;
}

SGlobalData SharedSettsDB::GlobalFromRow(SqlWrapQuery &query)
{
    SGlobalData data;
    data.format = static_cast<EDataType>(query.getIntField("GlobalFormat", 0));
    data.encrypt = query.getIntField("GlobalEncrypt", 0) == 1;
    data.id = query.getIntField("IDGlobal", 0);
    data.value = Text(query.getStringField("GlobalValue", ""));
    // The cache holds clear text; the encrypt flag only records how the row is stored.
    if (data.encrypt)
        data.value = GlobalCipher()->DeEncrypt(data.value);
    return data;
}

bool SharedSettsDB::GetGlobalSettingsTable()
{
    if (m_globalsLoaded)
        return true;
    SqlWrapBuffer sql;
    sql.format("SELECT * FROM %s", kGlobalsTable);
    try {
        SqlWrapQuery query = Db().execQuery(sql);
        while (!query.eof()) {
            m_globals[Text(query.getStringField("GlobalName", ""))] = GlobalFromRow(query);
            query.nextRow();
        }
        query.finalize();
    } catch (const SqlWrapException &e) {
        LogFailure("Exception in GetGlobalSettingsTable", e);
        return false;
    }
    // Set only after a complete scan, so the next call reads the table again after a failure. If a
    // name occurs twice, the row read last wins.
    m_globalsLoaded = true;
    return true;
}

std::string SharedSettsDB::GetGlobalSettingAsString(const std::string &name, const std::string &def)
{
    if (m_globals.empty() && !GetGlobalSettingsTable())
        return def;
    auto it = m_globals.find(name);
    return it == m_globals.end() ? def : it->second.value;
}

int SharedSettsDB::GetGlobalSettingAsInt(const std::string &name, int def)
{
    std::string text = GetGlobalSettingAsString(name, "");
    if (text.empty())
        return def;
    // Reads a leading number: "12abc" gives 12, while "abc" or a number too large for int fails
    // the extraction and gives def.
    std::istringstream stream(text);
    int value = 0;
    if (!(stream >> value))
        return def;
    return value;
}

// Inserts an unknown name and updates a known one. An update changes GlobalValue alone, so encrypt
// must match the flag the row was created with, because reading goes by that flag. The cache
// changes only after the statement succeeds; a later rollback does not undo it, which is why the
// password methods then call ReloadGlobals.
bool SharedSettsDB::WriteGlobalSetting(const std::string &name, const std::string &value,
                                       bool encrypt, EDataType format)
{
    if (m_globals.empty())
        GetGlobalSettingsTable();
    std::string stored = encrypt ? GlobalCipher()->Encrypt(value) : value;
    SqlWrapBuffer sql;
    auto it = m_globals.find(name);
    if (it == m_globals.end()) {
        sql.format("INSERT INTO %s (%s, %s, %s, %s) VALUES ( %d, %Q, %Q, %d );", kGlobalsTable,
                   "GlobalEncrypt", "GlobalName", "GlobalValue", "GlobalFormat", encrypt ? 1 : 0,
                   name.c_str(), stored.c_str(), static_cast<int>(format));
        if (!ExecDML(sql))
            return false;
        SGlobalData data;
        data.encrypt = encrypt;
        data.value = value;
        data.format = format;
        // Later updates find the row by this id, which relies on IDGlobal being the table's
        // integer primary key.
        data.id = LastRowId();
        m_globals[name] = data;
        return true;
    }
    // Compares clear texts, so an unchanged value costs no write.
    if (it->second.value == value)
        return true;
    sql.format("UPDATE %s SET %s=%Q WHERE %s= %d;", kGlobalsTable, "GlobalValue", stored.c_str(),
               "IDGlobal", it->second.id);
    if (!ExecDML(sql))
        return false;
    it->second.value = value;
    return true;
}

void SharedSettsDB::SetGlobalSetting(const std::string &name, const std::string &value,
                                     bool encrypt, EDataType format)
{
    WriteGlobalSetting(name, value, encrypt, format);
}

void SharedSettsDB::SetGlobalSetting(const std::string &name, int value, bool encrypt)
{
    WriteGlobalSetting(name, IntToStr(value), encrypt, eDataInteger);
}

// The pointer leads into m_globals and becomes invalid when ReloadGlobals clears the map.
const SGlobalData *SharedSettsDB::FindGlobal(const std::string &name)
{
    if (!GetGlobalSettingsTable())
        return nullptr;
    auto it = m_globals.find(name);
    return it == m_globals.end() ? nullptr : &it->second;
}

bool SharedSettsDB::HasGlobalSetting(const std::string &name)
{
    return FindGlobal(name) != nullptr;
}

EGlobalCopy SharedSettsDB::CopyGlobalSetting(const std::string &from, const std::string &to)
{
    if (m_readOnly || !GetGlobalSettingsTable())
        return eGlobalCopyFailed;
    const SGlobalData *source = FindGlobal(from);
    if (!source)
        return eGlobalNothingToCopy;
    if (FindGlobal(to))
        return eGlobalNameTaken;
    // The copy is made inside SQLite, so the stored bytes never pass through a C string.
    try {
        // Test and insert are one statement, so no other connection can store the name in between.
        // length() of a text stops at the first zero byte; the cast to BLOB counts all bytes, so a
        // value of bytes 00 41 counts as 2 and is copied, while an empty or NULL value is not.
        SqlWrapStatement copy = Db().compileStatement(
                "INSERT INTO TGlobalSettings "
                "(GlobalName, GlobalValue, GlobalEncrypt, GlobalFormat) "
                "SELECT ?1, GlobalValue, GlobalEncrypt, GlobalFormat FROM TGlobalSettings "
                "WHERE IDGlobal = ?2 AND length(CAST(GlobalValue AS BLOB)) > 0 "
                "AND NOT EXISTS (SELECT 1 FROM TGlobalSettings WHERE GlobalName = ?1)");
        copy.bind(1, to.c_str());
        copy.bind(2, source->id);
        if (copy.execDML() != 1) {
            // Refused: another connection stored the name since the table was read (it is
            // cached from now on), or the source is stored empty.
            SqlWrapStatement taken =
                    Db().compileStatement("SELECT * FROM TGlobalSettings WHERE GlobalName = ?1");
            taken.bind(1, to.c_str());
            SqlWrapQuery query = taken.execQuery();
            // The new name is still free, so the source caused the refusal.
            if (query.eof())
                return eGlobalNothingToCopy;
            m_globals[to] = GlobalFromRow(query);
            return eGlobalNameTaken;
        }
    } catch (const SqlWrapException &e) {
        LogFailure("Exception in CopyGlobalSetting", e);
        return eGlobalCopyFailed;
    }
    SGlobalData data = *source;
    data.id = LastRowId();
    m_globals[to] = data;
    return eGlobalCopied;
}

std::vector<std::string> SharedSettsDB::GlobalSettingsStoredAs(const std::string &name)
{
    std::vector<std::string> names;
    const SGlobalData *source = FindGlobal(name);
    if (!source)
        return names;
    try {
        // Compares the stored form, so enciphered values match by their enciphered text. IS treats
        // two NULLs as equal, and the equal flag keeps a clear value from matching an enciphered
        // one.
        SqlWrapStatement same = Db().compileStatement(
                "SELECT other.GlobalName FROM TGlobalSettings AS one "
                "JOIN TGlobalSettings AS other ON other.IDGlobal <> one.IDGlobal "
                "AND other.GlobalValue IS one.GlobalValue "
                "AND other.GlobalEncrypt IS one.GlobalEncrypt "
                "WHERE one.IDGlobal = ?1 ORDER BY other.IDGlobal");
        same.bind(1, source->id);
        SqlWrapQuery query = same.execQuery();
        while (!query.eof()) {
            names.push_back(Text(query.getStringField(0, "")));
            query.nextRow();
        }
    } catch (const SqlWrapException &e) {
        LogFailure("Exception in GlobalSettingsStoredAs", e);
        // A partial list is dropped, so a failure looks like a setting that shares its value with
        // no other.
        names.clear();
    }
    return names;
}

void SharedSettsDB::GenerateAutoPassword(std::string &key)
{
    // -1 stands for a missing number. In read-only mode a new seed is not stored, so the key made
    // from it cannot be derived again by a later open.
    int seed = GetGlobalSettingAsInt("MagicNumber", -1);
    if (seed == -1) {
        seed = static_cast<int>(time(nullptr));
        // The installed seed database is never written.
        if (!m_readOnly)
            SetGlobalSetting("MagicNumber", seed, false);
    }
    // A generator of our own: the process-wide rand() state stays untouched.
    std::mt19937 gen(static_cast<uint32_t>(seed));
    key.clear();
    // The output of mt19937 is fixed by the C++ standard, so one seed gives the same key
    // everywhere. The remainder 0 to 93 plus 33 stays within the printable characters 33 to 126;
    // an output of 100 gives 6, then 39. Changing the generator, length or range would make
    // columns enciphered under a generated key unreadable.
    for (int i = 0; i < kAutoKeyLength; ++i)
        key += static_cast<char>(33 + gen() % 94);
}

// ---- database password ---------------------------------------------------------------------

void SharedSettsDB::ReloadGlobals()
{
    // Both the map and the flag must be reset, because GetGlobalSettingsTable returns at once
    // while the flag is set.
    m_globals.clear();
    m_globalsLoaded = false;
    GetGlobalSettingsTable();
}

// Rewrites the enciphered columns of one table. With clear set they become empty and newCipher may
// be null; otherwise each value goes from the old key to the new one. Must run inside a
// transaction, since a failed update returns after earlier rows were changed. Query failures leave
// as exceptions, which ReencipherTables catches.
bool SharedSettsDB::ReencipherTable(size_t index, CEncrypter2 *newCipher, bool clear)
{
    // Names come from the database itself, so they enter SQL only as quoted identifiers.
    const std::string &table = m_encTables[index];
    const std::list<std::string> &columns = m_encFields[index];
    SqlWrapBuffer sql;
    sql.format("SELECT ROWID FROM \"%w\" LIMIT 1", table.c_str());
    SqlWrapQuery probe = Db().execQuery(sql);
    // SQLite names this result column after the INTEGER PRIMARY KEY column if the table has one,
    // and rowid otherwise. The later lookup by name needs that exact name, and it is available
    // even when the table is empty.
    std::string keyColumn = Text(probe.fieldName(0));
    probe.finalize();

    std::string select;
    SqlWrapBuffer part;
    // For key ID and columns A, B of table T this builds SELECT "ID","A","B" FROM "T".
    select += part.format("SELECT \"%w\"", keyColumn.c_str());
    for (const std::string &column : columns)
        select += part.format(",\"%w\"", column.c_str());
    select += part.format(" FROM \"%w\"", table.c_str());

    // Rows are read first and written afterwards, so the scan never meets its own updates.
    std::vector<std::pair<long long, std::vector<std::string>>> rows;
    SqlWrapQuery query = Db().execQuery(select.c_str());
    while (!query.eof()) {
        std::vector<std::string> values;
        for (const std::string &column : columns)
            values.push_back(Text(query.getStringField(column.c_str(), "")));
        // Row ids have 64 bits, so the id is read as text and converted; an int would fail above
        // 2147483647.
        rows.emplace_back(
                strtoll(Text(query.getStringField(keyColumn.c_str(), "0")).c_str(), nullptr, 10),
                values);
        query.nextRow();
    }
    query.finalize();

    for (const auto &row : rows) {
        std::string setText;
        auto value = row.second.begin();
        for (const std::string &column : columns) {
            std::string newValue;
            // m_fieldCipher must still hold the old key here; SetDbPassword replaces it only after
            // the commit.
            if (!clear)
                newValue = newCipher->Encrypt(m_fieldCipher->DeEncrypt(*value));
            if (!setText.empty())
                setText += ", ";
            setText += part.format("\"%w\"=%Q", column.c_str(), newValue.c_str());
            ++value;
        }
        sql.format("UPDATE \"%w\" SET %s WHERE \"%w\"=%lld", table.c_str(), setText.c_str(),
                   keyColumn.c_str(), row.first);
        if (!ExecDML(sql))
            return false;
    }
    return true;
}

bool SharedSettsDB::ReencipherTables(CEncrypter2 *newCipher, bool clear)
{
    try {
        for (size_t i = 0; i < m_encTables.size(); ++i)
            if (!ReencipherTable(i, newCipher, clear))
                return false;
    } catch (const SqlWrapException &e) {
        LogFailure(clear ? "Exception in resetDbPassword" : "Exception in setDbPassword", e);
        return false;
    }
    return true;
}

// Moves the columns to a new key; an empty password means going back to the generated one. Nothing
// is written when the key is already in use, or when an empty password meets a database that has
// none.
bool SharedSettsDB::SetDbPassword(const std::string &password)
{
    if (!m_db || !m_fieldCipher)
        return false;
    if (password == m_fieldCipher->GetKey())
        return true;
    if (password.empty() && GetGlobalSettingAsInt("UsesPassword", 0) == 0)
        return true;

    // One transaction: a failure part way leaves every row under the old key.
    if (!BeginTransaction())
        return false;
    std::string newKey = password;
    bool ok;
    if (!password.empty()) {
        // The password is stored under the global cipher, from where ReadEncryptedInfo fetches it
        // at the next open.
        ok = WriteGlobalSetting("UsesPassword", "1", false, eDataInteger)
                && WriteGlobalSetting("EncryptionKey", password, true, eDataText);
    } else {
        ok = WriteGlobalSetting("UsesPassword", "0", false, eDataInteger);
        // May store a new MagicNumber; that write belongs to the same transaction and is rolled
        // back with it.
        GenerateAutoPassword(newKey);
    }
    auto *newCipher = new CEncrypter2(newKey);
    if (ok)
        ok = ReencipherTables(newCipher, false) && CommitTransaction();
    if (!ok) {
        RollbackTransaction();
        // WriteGlobalSetting has already put the new values into the cache, so it is read again to
        // match the restored rows.
        ReloadGlobals();
        delete newCipher;
        return false;
    }
    delete m_fieldCipher;
    m_fieldCipher = newCipher;
    return true;
}

// Gives up the enciphered contents instead of converting them: the columns on the list are
// emptied, which needs no old key, while the rows and their other columns remain.
bool SharedSettsDB::ResetDbPassword()
{
    if (!BeginTransaction())
        return false;
    bool ok = WriteGlobalSetting("UsesPassword", "0", false, eDataInteger)
            && ReencipherTables(nullptr, true) && CommitTransaction();
    if (!ok) {
        RollbackTransaction();
        ReloadGlobals();
        return false;
    }
    return true;
}

// Returns the key in use, which is the generated one when no password is set, so a non-empty
// answer does not show that a user chose a password.
std::string SharedSettsDB::GetDbPassword() const
{
    return m_fieldCipher ? m_fieldCipher->GetKey() : std::string();
}
