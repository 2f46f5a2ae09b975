/*
 * Defines three plain record types that share one set of member names, so that the FavoritesList
 * template can work with each of them without a common base class. The template takes the table
 * and id column from the constants, fills a record with Read, and saves it from Fields and Values.
 * Id and SetId hide which member holds the record's own row id. A new kind of favourite has to
 * offer all of these members and a NickName, which the template uses for its look-ups.
 */
#pragma once

#include "IntToStr.h"
#include "SharedSettsDB.h"

#include <list>
#include <string>

// The operating system a local favourite's path belongs to, stored as an integer.
enum EOperativeSystem { eOSUnknown = 0, eOSWindows = 1, eOSMac = 2, eOSLinux = 3 };

// This build's own system, for the local favourites it stores.
constexpr EOperativeSystem kThisOperativeSystem = eOSLinux;

// A favourite folder on the local disk ("TLocalFavorites").
struct LocalFavorite
{
    static constexpr const char *kTable = "TLocalFavorites";
    static constexpr const char *kIdColumn = "IDLocalFavorite";

    // Leaves the row id alone, so a record can be given new content without losing its identity.
    void Set(const std::string &nickName, const std::string &url, EOperativeSystem so)
    {
        NickName = nickName;
        Url = url;
        SO = so;
    }
    int Id() const { return IDLocalFavorite; }
    void SetId(int id) { IDLocalFavorite = id; }
    // Expects the query to stand on a valid row; it neither advances nor ends the query, which is
    // the list's task.
    void Read(SharedSettsDB &db)
    {
        IDLocalFavorite = db.GetIntFieldQuery(kIdColumn, 0);
        SO = static_cast<EOperativeSystem>(db.GetIntFieldQuery("SO", 0));
        Url = db.GetStringFieldQuery("Url", "");
        NickName = db.GetStringFieldQuery("NickName", "");
    }
    // Pairs with Values by position, so change both together. The id column is left out because
    // the database assigns it on insert, and the list adds IDApp itself.
    std::list<std::string> Fields() const { return {"SO", "Url", "NickName"}; }
    // The system is stored as its number: eOSLinux becomes "3". Renumbering the enum would change
    // the meaning of stored rows.
    std::list<std::string> Values() const { return {IntToStr(SO), Url, NickName}; }

    std::string NickName;
    std::string Url;
    EOperativeSystem SO = eOSUnknown;
    // -1 means not saved yet; a look-up that finds nothing also returns a record with this id.
    int IDLocalFavorite = -1;
};

// A favourite folder on a server of the server list ("TRemoteFavorites").
struct RemoteFavorite
{
    static constexpr const char *kTable = "TRemoteFavorites";
    static constexpr const char *kIdColumn = "IDRemoteFavorite";

    void Set(const std::string &nickName, const std::string &remoteFolder, int serverId)
    {
        NickName = nickName;
        RemoteFolder = remoteFolder;
        IDServer = serverId;
    }
    int Id() const { return IDRemoteFavorite; }
    void SetId(int id) { IDRemoteFavorite = id; }
    void Read(SharedSettsDB &db)
    {
        IDRemoteFavorite = db.GetIntFieldQuery(kIdColumn, 0);
        IDServer = db.GetIntFieldQuery("IDServer", 0);
        RemoteFolder = db.GetStringFieldQuery("RemoteFolder", "");
        NickName = db.GetStringFieldQuery("NickName", "");
    }
    std::list<std::string> Fields() const { return {"IDServer", "RemoteFolder", "NickName"}; }
    // IDServer comes first here because it comes first in Fields.
    std::list<std::string> Values() const { return {IntToStr(IDServer), RemoteFolder, NickName}; }

    std::string NickName;
    std::string RemoteFolder;
    int IDServer = -1;
    int IDRemoteFavorite = -1;
};

// A named pair of one local and one remote favourite ("THybridFavorites").
struct HybridFavorite
{
    static constexpr const char *kTable = "THybridFavorites";
    static constexpr const char *kIdColumn = "IDHybridFavorite";

    void Set(const std::string &nickName, int localId, int remoteId)
    {
        NickName = nickName;
        IDLocalFavorite = localId;
        IDRemoteFavorite = remoteId;
    }
    // The pair's own row id, not that of either favourite it names.
    int Id() const { return IDHybridFavorite; }
    void SetId(int id) { IDHybridFavorite = id; }
    void Read(SharedSettsDB &db)
    {
        IDHybridFavorite = db.GetIntFieldQuery(kIdColumn, 0);
        // These two ids point to rows of the other two favourite tables; only the numbers are
        // loaded, not the favourites.
        IDLocalFavorite = db.GetIntFieldQuery("IDLocalFavorite", 0);
        IDRemoteFavorite = db.GetIntFieldQuery("IDRemoteFavorite", 0);
        NickName = db.GetStringFieldQuery("NickName", "");
    }
    std::list<std::string> Fields() const
    {
        return {"IDLocalFavorite", "IDRemoteFavorite", "NickName"};
    }
    std::list<std::string> Values() const
    {
        // Example: local 4, remote 9 and name "site" give "4", "9", "site", in the order of
        // Fields.
        return {IntToStr(IDLocalFavorite), IntToStr(IDRemoteFavorite), NickName};
    }

    std::string NickName;
    int IDLocalFavorite = -1;
    int IDRemoteFavorite = -1;
    int IDHybridFavorite = -1;
};
