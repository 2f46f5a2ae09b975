#pragma once

#include "SettingsUpgrade.h"
#include "SettsBase.h"

#include <list>
#include <map>
#include <string>
#include <type_traits>

class ApplicationInfo;
class IFileSystem;
class SharedSettsDB;

// Owner of an application's settings database: creates it from the seed database, upgrades
// its structure when the library is newer, registers the application and hands out one
// record object per record class.
class SettingsHelper
{
public:
    SettingsHelper();
    virtual ~SettingsHelper();
    SettingsHelper(const SettingsHelper &) = delete;
    SettingsHelper &operator=(const SettingsHelper &) = delete;

    virtual void UpdateApplicationData() = 0;
    virtual void PatchHook();
    virtual SharedSettsDB *CreateDataBase();

    // The key of the enciphered global settings; given before Init, handed to every
    // connection the helper opens, never logged.
    void SetGlobalSettingsKey(const std::string &key) { m_globalKey = key; }

    bool Init(const std::string &appName, const std::string &appVersion, const std::string &dbPath,
              const std::string &seedPath);
    void Done();
    const char *GetLastError() const { return m_lastError.c_str(); }
    bool Clear() const { return m_open; }

    SharedSettsDB *GetDataBase() const { return m_db; }
    int GetAppId() const { return m_appId; }
    const std::string &GetDatabaseVersion() const { return m_dbVersion; }

    // One object per record class, made on first request and owned by the helper.
    template<class T> bool GetInfo(T **out)
    {
        if (!m_open || !out)
            return false;
        int type = T::GetSettingsType();
        auto it = m_registry.find(type);
        if (it == m_registry.end()) {
            T *record = MakeRecord<T>();
            record->OpenDB(m_db, m_appId);
            it = m_registry.emplace(type, record).first;
        }
        T *record = dynamic_cast<T *>(it->second);
        if (!record)
            return false;
        *out = record;
        return true;
    }

    // Structure upgrade and row merge from the seed database.
    bool UpdateTableStructure(const std::string &seedPath);
    bool UpgradeDB(const std::string &seedPath);
    bool GetTablesList(SharedSettsDB *db, std::list<std::string> &tables);
    bool GetFieldsList(SharedSettsDB *db, const std::string &table, std::list<SFieldInfo> &fields);
    bool UpgradeTable(SharedSettsDB *seed, SharedSettsDB *target, const std::string &table);
    bool CleanDB();

private:
    template<class T> static T *MakeRecord()
    {
        // The editor switches record takes its configuration id; every other a default.
        if constexpr (std::is_default_constructible_v<T>)
            return new T();
        else
            return new T(1);
    }

    bool PrepareDatabaseFile(std::string &dbPath, const std::string &seedPath);
    bool WalkSeed(const std::string &seedPath, bool setErrors);
    bool ReadSteeringKeys(SharedSettsDB *seed, const std::string &steering, const std::string &flag,
                          const std::string &keyColumn, std::list<int> &keys);

    std::string m_dbVersion;
    std::string m_storedAppVersion;
    SharedSettsDB *m_db;
    ApplicationInfo *m_appInfo;
    bool m_open;
    std::string m_lastError;
    int m_appId;
    std::map<int, SettsBase *> m_registry;
    IFileSystem *m_fs;
    std::string m_globalKey;
};

// Compares dotted version texts part by part as integers: -1, 0 or 1. "1.0" equals
// "1.0.10": the comparison stops with the shorter text.
int CompareDatabaseVersions(const std::string &first, const std::string &second);
