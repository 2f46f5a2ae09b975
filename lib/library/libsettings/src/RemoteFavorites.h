#pragma once

#include "FavoriteRecords.h"
#include "FavoritesList.h"

#include <string>
#include <vector>

// An application's favourite folders on servers of the server list ("TRemoteFavorites").
class RemoteFavorites : public FavoritesList<RemoteFavorite>
{
public:
    RemoteFavorites();
    ~RemoteFavorites() override;

    static int GetSettingsType() { return 13; }

    int SaveRemoteFavorite(const std::string &name, RemoteFavorite &item);
    bool DeleteRemoteFavorite(const std::string &name);
    std::vector<RemoteFavorite> GetRemoteFavorites();
    RemoteFavorite GetRemoteFavoriteByName(const std::string &name);
    RemoteFavorite GetRemoteFavoriteById(int id);
    RemoteFavorite GetRemoteFavoriteByServerPath(int serverId, const std::string &folder);
    int GetRemoteFavoritesCount();
    bool ExistsRemoteFavorite(const std::string &name);
    // Deletes this application's favourites on the server, then reads the table again.
    bool OnDeleteServer(int serverId);
};
