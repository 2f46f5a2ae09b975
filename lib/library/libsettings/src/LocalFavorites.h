/*
 * Puts a typed front on the shared favourites list, binding it to the local folder record, so that
 * callers save and delete by name and look up by name, id or path.
 */
#pragma once

#include "FavoriteRecords.h"
#include "FavoritesList.h"

#include <string>
#include <vector>

// An application's favourite local folders ("TLocalFavorites").
class LocalFavorites : public FavoritesList<LocalFavorite>
{
public:
    LocalFavorites();
    ~LocalFavorites() override;

    static int GetSettingsType() { return 12; }

    int SaveLocalFavorite(const std::string &name, LocalFavorite &item);
    bool DeleteLocalFavorite(const std::string &name);
    std::vector<LocalFavorite> GetLocalFavorites();
    LocalFavorite GetLocalFavoriteByName(const std::string &name);
    LocalFavorite GetLocalFavoriteById(int id);
    // The path is matched against the record's Url field.
    LocalFavorite GetLocalFavoriteByPath(const std::string &path);
    int GetLocalFavoritesCount();
    bool ExistsLocalFavorite(const std::string &name);
};
