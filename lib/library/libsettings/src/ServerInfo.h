#pragma once

#include <string>

// One transfer server as the maker's applications store it in "TServers". A plain value:
// copies carry every field and may cross to transfer worker threads. Each field bears the
// name of its column, except FallbackPass and ForeignServer, which have none.
class ServerInfo
{
public:
    ServerInfo();

    // Bit 0 of CurlSwitches: accept insecure TLS certificates.
    void SetInsecureSwitch(bool on);
    bool GetInsecureSwitch() const;

    // The password written to the ServerPass column: ServerPass, or FallbackPass when empty.
    const std::string &EffectivePass() const;

    int IDServer;
    std::string ServerName;
    std::string Url;
    std::string ServerUser;
    std::string ServerPass;
    std::string FallbackPass;
    // An EFtpWorkerProtocols value; 7 is the hosted service.
    int Protocol;
    std::string localDir;
    std::string remoteDir;
    int port;
    int connections;
    std::string comment;
    int IDProxy;
    bool PassiveMode;
    bool ModDateSet;
    bool ModDateGet;
    // Set only when loading another application's record (see ServersInfo).
    bool ForeignServer;
    int IDApp;
    int CurlSwitches;
};
