#pragma once

#include "ProxyInfo.h"
#include "SettsBase.h"

#include <list>
#include <string>
#include <vector>

// The proxies of an application together with those of every application that shares its
// proxies ("TProxies" joined with "TApplications"). The list is written back whole.
class ProxiesInfo : public SettsBase
{
public:
    ProxiesInfo();
    ~ProxiesInfo() override;

    static int GetSettingsType() { return 6; }

    void ReadFromDB();
    void WriteToDB();
    std::vector<ProxyInfo> GetProxies();
    void SetProxyList(const std::vector<ProxyInfo> &proxies);
    bool GetProxyById(int id, ProxyInfo &proxy);
    int GetProxyId(const std::string &name);
    std::string GetProxyURL(int id);

private:
    void UpdateOrDeleteVisibleRows(const std::list<std::string> &fields);
    void InsertNewProxies(const std::list<std::string> &fields);
    void ValuesOf(const ProxyInfo &proxy, int appId, std::list<std::string> &values) const;
    const ProxyInfo *Find(int id) const;

    bool m_loaded;
    std::vector<ProxyInfo> m_proxies;
};
