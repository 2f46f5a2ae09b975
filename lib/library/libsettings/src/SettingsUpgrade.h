#pragma once

#include <string>

class SharedSettsDB;

// One column as "PRAGMA table_info" reports it.
struct SFieldInfo
{
    std::string name;
    std::string type;
    bool notNull = false;
    std::string defaultValue; // the "dflt_value" text, already SQL; empty when none
    bool primaryKey = false;
};

// Helpers of the seed structure upgrade. Names read from a database enter SQL only as quoted
// identifiers.
bool TableExists(SharedSettsDB *db, const std::string &table);
bool RecordExists(SharedSettsDB *db, const std::string &table, const std::string &keyColumn,
                  int key);
bool CopyTable(SharedSettsDB *source, SharedSettsDB *target, const std::string &table);
bool AddFieldToTable(SharedSettsDB *db, const std::string &table, const SFieldInfo &field);
std::string StdMakeLower(const std::string &text);
