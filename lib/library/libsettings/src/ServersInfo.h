#pragma once

#include "ServerInfo.h"
#include "SettsBase.h"

#include <list>
#include <string>

// The server list shared between the maker's applications ("TServers" joined with
// "TApplications"). This application sees its own rows and those of applications whose
// UsesCommonServers has bit 2 or bit 6 set; other rows are never changed.
class ServersInfo : public SettsBase
{
public:
    using List = std::list<ServerInfo>;

    ServersInfo();
    ~ServersInfo() override;

    static int GetSettingsType() { return 7; }

    void ReadFromDB();
    void RefreshServers();
    List GetServerList(bool reload);
    // The cache becomes the list, then it is written.
    bool SetServerList(const List &servers);
    // True when every statement and the commit succeeded.
    bool WriteToDB();

    bool GetServerById(int id, ServerInfo &out);
    ServerInfo GetServerById(int id);
    bool GetServerByName(const std::string &name, ServerInfo &out);
    ServerInfo GetServerByName(const std::string &name);
    bool ServerExists(const std::string &name);
    int GetServerCount();
    void UpdateServer(const ServerInfo &server);
    void UpdateValuesList(std::list<std::string> &values, const ServerInfo &server) const;

private:
    bool IsVisible(int idApp, int usesCommonServers) const;
    bool UpdateOrDeleteVisibleRows(const std::list<std::string> &fields);
    bool InsertNewServers(const std::list<std::string> &fields, std::list<ServerInfo *> &inserted);

    bool m_loaded;
    List m_servers;
};
