/*
 * Gives the generic FavoritesList base a typed interface for remote folders: saving, deleting,
 * counting and the usual lookups pass straight to it. Only the search by server and folder adds a
 * rule of its own.
 */
#include "RemoteFavorites.h"

RemoteFavorites::RemoteFavorites() = default;
RemoteFavorites::~RemoteFavorites() = default;

int RemoteFavorites::SaveRemoteFavorite(const std::string &name, RemoteFavorite &item)
{
    return Save(name, item);
}

bool RemoteFavorites::DeleteRemoteFavorite(const std::string &name)
{
    return Delete(name);
}

std::vector<RemoteFavorite> RemoteFavorites::GetRemoteFavorites()
{
    return All();
}

RemoteFavorite RemoteFavorites::GetRemoteFavoriteByName(const std::string &name)
{
    return ByName(name);
}

RemoteFavorite RemoteFavorites::GetRemoteFavoriteById(int id)
{
    return ById(id);
}

RemoteFavorite RemoteFavorites::GetRemoteFavoriteByServerPath(int serverId,
                                                              const std::string &folder)
{
    // Both parts must match exactly: server 3 with "/www" finds neither "/www/" nor the same
    // folder on server 4.
    return First([&](const RemoteFavorite &item) {
        return item.IDServer == serverId && item.RemoteFolder == folder;
    });
}

int RemoteFavorites::GetRemoteFavoritesCount()
{
    return Count();
}

bool RemoteFavorites::ExistsRemoteFavorite(const std::string &name)
{
    return Exists(name);
}

bool RemoteFavorites::OnDeleteServer(int serverId)
{
    return DeleteDependent("IDServer", serverId);
}
