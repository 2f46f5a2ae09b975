#pragma once

#include "FavoriteRecords.h"
#include "FavoritesList.h"

#include <string>
#include <vector>

// An application's named pairs of a local and a remote favourite ("THybridFavorites").
class HybridFavorites : public FavoritesList<HybridFavorite>
{
public:
    HybridFavorites();
    ~HybridFavorites() override;

    static int GetSettingsType() { return 11; }

    int SaveHybridFavorite(const std::string &name, HybridFavorite &item);
    bool DeleteHybridFavorite(const std::string &name);
    std::vector<HybridFavorite> GetHybridFavorites();
    HybridFavorite GetHybridFavoriteByName(const std::string &name);
    HybridFavorite GetHybridFavoriteById(int id);
    int GetHybridFavoritesCount();
    bool ExistsHybridFavorite(const std::string &name);
    // Delete this application's pairs naming the favourite, then read the table again.
    bool OnDeleteLocalFav(int localId);
    bool OnDeleteRemoteFav(int remoteId);
};
