// Seed structure upgrade and row merge: the settings database takes the seed's tables,
// columns and rows, steered by the seed's "<table>Model" tables.
#include "SettingsUpgrade.h"

#include "SettingsHelper.h"
#include "SharedSettsDB.h"
#include "SqlWrapBuffer.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <regex>
#include <sqlite3.h>

namespace {

const char *const kMaster = "sqlite_master";
const char *const kSteeringSuffix = "Model";

// A declared type is a few words with an optional size: nothing that could end the statement.
bool IsSafeDeclaredType(const std::string &type)
{
    // The type is put into ALTER TABLE unquoted, which is why the characters are limited.
    // "VARCHAR(20)" passes, "INT; DROP" fails on the semicolon, and an empty type passes, as
    // SQLite allows columns without one.
    return std::all_of(type.begin(), type.end(), [](unsigned char c) {
        return isalnum(c) || c == '_' || c == ' ' || c == '(' || c == ')' || c == ',';
    });
}

// A column default as "PRAGMA table_info" reports it, accepted only when it is a literal.
bool IsLiteralDefault(const std::string &value)
{
    // The whole text has to match: 0, -1.5, 'it''s', x'0F' and NULL are accepted, while
    // CURRENT_TIMESTAMP or an expression such as (1+2) is not. The static object compiles the
    // pattern once.
    static const std::regex literal(
            R"(^([+-]?(\d+(\.\d*)?|\.\d+)([eE][+-]?\d+)?|[+-]?0[xX][0-9a-fA-F]+|'([^']|'')*'|[xX]'[0-9a-fA-F]*'|NULL|TRUE|FALSE)$)",
            std::regex::icase);
    return std::regex_match(value, literal);
}

// The definition must be one CREATE statement and nothing after it.
bool IsSingleCreateStatement(const std::string &sql)
{
    // A text shorter than seven characters yields a shorter head and simply fails the comparison.
    std::string head = StdMakeLower(sql.substr(0, 7));
    if (head != "create ")
        return false;
    // SQLite's own parser does the check on an empty database in memory. The statement is only
    // prepared, not stepped, so nothing is executed.
    sqlite3 *scratch = nullptr;
    if (sqlite3_open(":memory:", &scratch) != SQLITE_OK) {
        // sqlite3_open may hand back a handle even when it fails, and it has to be closed as well.
        sqlite3_close(scratch);
        return false;
    }
    sqlite3_stmt *statement = nullptr;
    const char *tail = nullptr;
    int rc = sqlite3_prepare_v2(scratch, sql.c_str(), -1, &statement, &tail);
    bool single = rc == SQLITE_OK && statement != nullptr;
    sqlite3_finalize(statement);
    if (single && tail) {
        sqlite3_stmt *next = nullptr;
        // The tail is what the first prepare left over. A second statement either compiles, making
        // next non-null, or raises an error; both reject the definition.
        rc = sqlite3_prepare_v2(scratch, tail, -1, &next, nullptr);
        // Only white space or comments may follow: they compile to no statement.
        single = rc == SQLITE_OK && next == nullptr;
        sqlite3_finalize(next);
    }
    sqlite3_close(scratch);
    return single;
}

std::string KeyCondition(const std::string &keyColumn, int key)
{
    SqlWrapBuffer condition;
    // Inside the double quotes %w doubles any quote in the name. A column IDType with key 5 gives
    // "IDType"=5.
    return condition.format("\"%w\"=%d", keyColumn.c_str(), key);
}

bool ReadRowValues(SharedSettsDB *db, const std::list<std::string> &columns,
                   std::list<std::string> &values)
{
    // Emptied on each call because callers reuse one list for row after row. The values follow the
    // order of the columns, which the insert and update calls rely on for pairing.
    values.clear();
    for (const std::string &column : columns)
        values.push_back(db->GetStringFieldQuery(column, ""));
    return true;
}

} // namespace

std::string StdMakeLower(const std::string &text)
{
    std::string lower = text;
    // Only ASCII letters change, independent of the locale, much as SQLite itself compares column
    // names; other bytes stay as they are.
    for (char &c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

bool TableExists(SharedSettsDB *db, const std::string &table)
{
    SqlWrapBuffer sql;
    // Ignores case because SQLite does so for table names; otherwise a table spelled differently
    // would be taken as missing and created again. The count covers any schema object of that
    // name, not just tables.
    sql.format("SELECT COUNT(*) FROM sqlite_master WHERE name=%Q COLLATE NOCASE", table.c_str());
    return db->ExecScalar(sql, 0) > 0;
}

bool RecordExists(SharedSettsDB *db, const std::string &table, const std::string &keyColumn,
                  int key)
{
    SqlWrapBuffer sql;
    // Names are quoted with %w and the key is printed as an integer, so this suits integer keys
    // only.
    sql.format("SELECT COUNT(*) FROM \"%w\" WHERE \"%w\"=%d", table.c_str(), keyColumn.c_str(),
               key);
    return db->ExecScalar(sql, 0) > 0;
}

bool CopyTable(SharedSettsDB *source, SharedSettsDB *target, const std::string &table)
{
    SqlWrapBuffer sql;
    sql.format("SELECT sql FROM sqlite_master WHERE name=%Q", table.c_str());
    // A name without an entry counts as a failure, like a query error.
    if (!source->ExecQuery(kMaster, static_cast<const char *>(sql)) || source->EndOfQuery()) {
        source->FinalizeQuery();
        return false;
    }
    std::string definition = source->GetStringFieldQuery("sql", "");
    // The text has been copied out, so the cursor can be closed before the same connection runs
    // the row query below.
    source->FinalizeQuery();
    if (definition.empty() || !IsSingleCreateStatement(definition))
        return false;
    // Runs before the transaction begins, so a later rollback takes back the rows but leaves the
    // empty table. A repeated walk then finds it and fills it through UpgradeTable, provided it
    // has a key column.
    if (!target->ExecDML(definition))
        return false;

    sql.format("SELECT * FROM \"%w\"", table.c_str());
    if (!source->ExecQuery(table.c_str(), static_cast<const char *>(sql))) {
        source->FinalizeQuery();
        return false;
    }
    std::list<std::string> columns;
    // Column names come from the result itself, so the insert names them in the order in which the
    // values are read.
    for (int i = 0, n = source->NumFieldsQuery(); i < n; ++i)
        columns.push_back(source->GetFieldNameQuery(i));
    target->BeginTransaction();
    std::list<std::string> values;
    while (!source->EndOfQuery()) {
        ReadRowValues(source, columns, values);
        if (!target->InsertIntoTable(table, columns, values, true)) {
            // The cursor belongs to the source and the transaction to the target, so each has to
            // be ended on its own connection.
            source->FinalizeQuery();
            target->RollbackTransaction();
            return false;
        }
        source->NextRowQuery();
    }
    source->FinalizeQuery();
    return target->CommitTransaction();
}

bool AddFieldToTable(SharedSettsDB *db, const std::string &table, const SFieldInfo &field)
{
    // SQLite refuses to add a NOT NULL column without a default, because existing rows would have
    // no value for it.
    if (field.notNull && field.defaultValue.empty())
        return false;
    if (!IsSafeDeclaredType(field.type))
        return false;
    // "dflt_value" is SQL already: it goes in as reported, and only when it is a literal.
    std::string defaultPart;
    if (!field.defaultValue.empty()) {
        if (!IsLiteralDefault(field.defaultValue))
            return false;
        defaultPart = "DEFAULT " + field.defaultValue;
    }
    SqlWrapBuffer sql;
    // A field N of type INTEGER, not null, with default 0 becomes ADD COLUMN "N" INTEGER NOT NULL
    // DEFAULT 0. Names are quoted; type and default go in raw, which is why both were checked
    // above.
    sql.format("ALTER TABLE \"%w\" ADD COLUMN \"%w\" %s %s %s", table.c_str(), field.name.c_str(),
               field.type.c_str(), field.notNull ? "NOT NULL" : "", defaultPart.c_str());
    return db->ExecDML(sql);
}

// ---- members of SettingsHelper ---------------------------------------------------------

bool SettingsHelper::GetTablesList(SharedSettsDB *db, std::list<std::string> &tables)
{
    // Leaves out SQLite's internal tables and the steering tables, which guide the merge and are
    // not merged themselves. LIKE ignores ASCII case, so a table ending in "model" is skipped too.
    if (!db->ExecQuery(kMaster,
                       "SELECT * FROM sqlite_master WHERE type='table' AND name NOT "
                       "LIKE 'sqlite%' AND name NOT LIKE '%Model' ORDER BY name")) {
        db->FinalizeQuery();
        m_lastError = "Failed to query the master table for table names.";
        return false;
    }
    // The caller's list is touched only after the query succeeded.
    tables.clear();
    while (!db->EndOfQuery()) {
        tables.push_back(db->GetStringFieldQuery("name", ""));
        db->NextRowQuery();
    }
    db->FinalizeQuery();
    return true;
}

bool SettingsHelper::GetFieldsList(SharedSettsDB *db, const std::string &table,
                                   std::list<SFieldInfo> &fields)
{
    SqlWrapBuffer sql;
    // Yields one row per column. A table that does not exist gives no rows rather than an error,
    // hence an empty list and true.
    sql.format("PRAGMA table_info(\"%w\")", table.c_str());
    if (!db->ExecQuery("", static_cast<const char *>(sql))) {
        db->FinalizeQuery();
        m_lastError = "Failed to get fields names for table: " + table;
        return false;
    }
    fields.clear();
    while (!db->EndOfQuery()) {
        SFieldInfo field;
        field.name = db->GetStringFieldQuery("name", "");
        field.type = db->GetStringFieldQuery("type", "");
        field.notNull = db->GetIntFieldQuery("notnull", 0) != 0;
        field.defaultValue = db->GetStringFieldQuery("dflt_value", "");
        // SQLite reports the position within the key, starting at 1, and 0 for other columns, so
        // each nonzero value marks a key column.
        field.primaryKey = db->GetIntFieldQuery("pk", 0) != 0;
        fields.push_back(field);
        db->NextRowQuery();
    }
    db->FinalizeQuery();
    return true;
}

bool SettingsHelper::ReadSteeringKeys(SharedSettsDB *seed, const std::string &steering,
                                      const std::string &flag, const std::string &keyColumn,
                                      std::list<int> &keys)
{
    SqlWrapBuffer sql;
    // The flag is inserted without quotes, so it must be a fixed column name from the code, as
    // "Overwrite" and "Remove" are.
    sql.format("SELECT * FROM \"%w\" WHERE %s <> 0", steering.c_str(), flag.c_str());
    if (!seed->ExecQuery(steering.c_str(), static_cast<const char *>(sql))) {
        seed->FinalizeQuery();
        return false;
    }
    while (!seed->EndOfQuery()) {
        // Keys are added to whatever the list holds; callers pass an empty one. The steering table
        // has to name its key column as the table it steers does.
        keys.push_back(seed->GetIntFieldQuery(keyColumn, 0));
        seed->NextRowQuery();
    }
    seed->FinalizeQuery();
    return true;
}

bool SettingsHelper::UpgradeTable(SharedSettsDB *seed, SharedSettsDB *target,
                                  const std::string &table)
{
    std::list<SFieldInfo> seedFields;
    std::list<SFieldInfo> targetFields;
    // Both structures are read before anything is changed, so a failure here leaves the target as
    // it was.
    if (!GetFieldsList(seed, table, seedFields) || !GetFieldsList(target, table, targetFields))
        return false;

    std::list<std::string> seedColumns;
    std::list<std::string> addedColumns;
    std::string keyColumn;
    for (const SFieldInfo &field : seedFields) {
        // Collects all seed columns, new or not, because inserted and overwritten rows are written
        // whole.
        seedColumns.push_back(field.name);
        if (field.primaryKey)
            keyColumn = field.name;
        std::string lower = StdMakeLower(field.name);
        auto match =
                std::find_if(targetFields.begin(), targetFields.end(),
                             [&](const SFieldInfo &f) { return StdMakeLower(f.name) == lower; });
        if (match != targetFields.end()) {
            // A matched column is taken out, leaving fewer to search for the next field. Columns
            // only the target has stay untouched in the database.
            targetFields.erase(match);
            continue;
        }
        if (!AddFieldToTable(target, table, field)) {
            m_lastError = "Failed to add a field [" + field.name + "] to table: " + table;
            return false;
        }
        // Remembered because existing rows hold just the default in these columns until the loop
        // below fills in the seed's values.
        addedColumns.push_back(field.name);
    }
    // Without a key column there is no row to match: the table keeps its rows.
    if (keyColumn.empty())
        return true;

    std::string steering = table + kSteeringSuffix;
    bool steered = TableExists(seed, steering);
    std::list<int> overwrite;
    // Read before the seed's row query starts: the query methods take no cursor argument, so a
    // connection works on one current query at a time.
    if (steered && !ReadSteeringKeys(seed, steering, "Overwrite", keyColumn, overwrite))
        return false;

    SqlWrapBuffer sql;
    sql.format("SELECT * FROM \"%w\"", table.c_str());
    if (!seed->ExecQuery(table.c_str(), static_cast<const char *>(sql))) {
        seed->FinalizeQuery();
        return false;
    }
    // Used while the seed cursor is open; it ends both the cursor and the target's transaction.
    auto fail = [&]() {
        seed->FinalizeQuery();
        target->RollbackTransaction();
        return false;
    };
    // Covers row changes only; the columns added above are already in place and survive a
    // rollback.
    target->BeginTransaction();
    std::list<std::string> values;
    while (!seed->EndOfQuery()) {
        int key = seed->GetIntFieldQuery(keyColumn, 0);
        // Three cases, for example with a new column C: a key the target lacks is inserted whole;
        // key 5 listed under Overwrite has all seed columns replaced; any other existing key
        // receives only C, so the user's own values stay. The tolerated error 19 is SQLite's
        // constraint code.
        if (!RecordExists(target, table, keyColumn, key)) {
            ReadRowValues(seed, seedColumns, values);
            // A row another constraint refuses is passed over.
            if (!target->InsertIntoTable(table, seedColumns, values, true)
                && target->GetLastError() != 19)
                return fail();
        } else if (auto it = std::find(overwrite.begin(), overwrite.end(), key);
                   it != overwrite.end()) {
            // Each key is handled once, so dropping it shortens the later searches.
            overwrite.erase(it);
            ReadRowValues(seed, seedColumns, values);
            if (!target->UpdateTable(table, seedColumns, values, KeyCondition(keyColumn, key),
                                     true))
                return fail();
        } else if (!addedColumns.empty()) {
            ReadRowValues(seed, addedColumns, values);
            if (!target->UpdateTable(table, addedColumns, values, KeyCondition(keyColumn, key),
                                     true))
                return fail();
        }
        seed->NextRowQuery();
    }
    // The cursor has to be closed before the steering table is queried again on the same
    // connection.
    seed->FinalizeQuery();

    // Removal comes last so that it wins: a row the loop has just inserted goes again if its key
    // is flagged. A flagged key without a row deletes nothing and is no error.
    if (steered) {
        std::list<int> remove;
        if (!ReadSteeringKeys(seed, steering, "Remove", keyColumn, remove)) {
            // The fail helper is not needed from here on, as the seed cursor is already closed.
            target->RollbackTransaction();
            return false;
        }
        for (int key : remove) {
            sql.format("DELETE FROM \"%w\" WHERE \"%w\"=%d", table.c_str(), keyColumn.c_str(), key);
            if (!target->ExecDML(sql)) {
                target->RollbackTransaction();
                return false;
            }
        }
    }
    return target->CommitTransaction();
}

bool SettingsHelper::WalkSeed(const std::string &seedPath, bool setErrors)
{
    // The helpers called below write m_lastError themselves, so the earlier text is kept to be put
    // back when errors are not to be reported.
    std::string savedError = m_lastError;
    // A second connection beside m_db, closed by the unique_ptr on each return. The key and the
    // read-only mode are set before Init opens the file.
    std::unique_ptr<SharedSettsDB> seed(CreateDataBase());
    seed->SetGlobalSettingsKey(m_globalKey);
    seed->SetReadOnly(true);
    auto failWith = [&](const char *text) {
        // With setErrors, the general text replaces the more detailed one set further down.
        m_lastError = setErrors ? std::string(text) : savedError;
        return false;
    };
    if (!seed->Init(seedPath))
        return failWith("Failed to open the seed database for reading.");

    std::list<std::string> tables;
    if (!GetTablesList(seed.get(), tables))
        return failWith("Failed to read the table structure from the seed database.");
    // Stops at the first failure. Each table commits by itself, so those already done stay
    // upgraded and the next walk goes over them again.
    for (const std::string &table : tables) {
        if (TableExists(m_db, table)) {
            if (!UpgradeTable(seed.get(), m_db, table))
                return failWith("Failed to alter a table in the settings database using a "
                                "structure read from the seed database.");
        } else if (!CopyTable(seed.get(), m_db, table)) {
            return failWith("Failed to copy a table structure from the seed database to the "
                            "target database.");
        }
    }
    if (!setErrors)
        m_lastError = savedError;
    return true;
}

bool SettingsHelper::UpdateTableStructure(const std::string &seedPath)
{
    // Used by Init, where the reason for a failure must reach GetLastError.
    return WalkSeed(seedPath, true);
}

bool SettingsHelper::UpgradeDB(const std::string &seedPath)
{
    // Does the same work but leaves GetLastError as it was, on success and on failure; only the
    // result tells.
    return WalkSeed(seedPath, false);
}

bool SettingsHelper::CleanDB()
{
    // Steering tables reach the settings database when the seed file is copied whole. The merge
    // reads them from the seed, so they can be dropped here.
    if (!m_db->ExecQuery(kMaster,
                         "SELECT * FROM sqlite_master WHERE name LIKE '%Model' ORDER "
                         "BY name")) {
        m_db->FinalizeQuery();
        m_lastError = "Failed to query the master table for existance of model tables.";
        return false;
    }
    // Names are collected first and the cursor closed, because SQLite refuses to drop a table
    // while a query on the connection is still reading.
    std::list<std::string> names;
    while (!m_db->EndOfQuery()) {
        names.push_back(m_db->GetStringFieldQuery("name", ""));
        m_db->NextRowQuery();
    }
    m_db->FinalizeQuery();
    SqlWrapBuffer sql;
    for (const std::string &name : names) {
        if (name.empty())
            continue;
        sql.format("DROP TABLE \"%w\"", name.c_str());
        if (!m_db->ExecDML(sql)) {
            m_lastError = "Failed to drop model tables.";
            // Tables dropped before the failure stay dropped; a later call finds only the
            // remaining ones.
            return false;
        }
    }
    return true;
}
