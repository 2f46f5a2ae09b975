#pragma once

#include <string>

class SharedSettsDB;

// This application's row of "TApplications": its id (the IDApp every per-application row
// carries), the version that last wrote its data and the four sharing switches.
class ApplicationInfo
{
public:
    ApplicationInfo();
    ~ApplicationInfo();
    ApplicationInfo(const ApplicationInfo &) = delete;
    ApplicationInfo &operator=(const ApplicationInfo &) = delete;

    // Attaches to a connection owned elsewhere.
    bool Init(const std::string &appName, SharedSettsDB *db);
    // Opens a connection of its own on the file.
    bool Init(const std::string &appName, const std::string &path);

    void ReadAppInfo();
    void UpdateAppInfo(const std::string &version, int usesCommonEditor, int usesCommonServers,
                       int usesCommonProxies, int usesCommonTemplates);

    int GetIDApp() const { return m_id; }
    const std::string &GetAppVersion() const { return m_version; }
    bool UsesCommonEditor() const { return m_usesCommonEditor; }
    bool UsesCommonServers() const { return m_usesCommonServers; }
    bool UsesCommonProxies() const { return m_usesCommonProxies; }
    bool UsesCommonTemplates() const { return m_usesCommonTemplates; }

private:
    SharedSettsDB *m_db;
    bool m_ownsDb;
    bool m_read;
    int m_id;
    std::string m_name;
    bool m_usesCommonEditor;
    bool m_usesCommonServers;
    bool m_usesCommonProxies;
    bool m_usesCommonTemplates;
    std::string m_version;
};
