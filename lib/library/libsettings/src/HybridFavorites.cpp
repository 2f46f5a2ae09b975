/*
 * Gives the generic list operations their public names for local/remote pairs, and adds clean-up
 * for when one side of a pair is deleted.
 */
#include "HybridFavorites.h"

HybridFavorites::HybridFavorites() = default;
HybridFavorites::~HybridFavorites() = default;

int HybridFavorites::SaveHybridFavorite(const std::string &name, HybridFavorite &item)
{
    return Save(name, item);
}

bool HybridFavorites::DeleteHybridFavorite(const std::string &name)
{
    return Delete(name);
}

std::vector<HybridFavorite> HybridFavorites::GetHybridFavorites()
{
    return All();
}

HybridFavorite HybridFavorites::GetHybridFavoriteByName(const std::string &name)
{
    return ByName(name);
}

HybridFavorite HybridFavorites::GetHybridFavoriteById(int id)
{
    return ById(id);
}

int HybridFavorites::GetHybridFavoritesCount()
{
    return Count();
}

bool HybridFavorites::ExistsHybridFavorite(const std::string &name)
{
    return Exists(name);
}

// With localId 7, this application's pairs whose IDLocalFavorite is 7 go, whatever their remote
// side; other applications' pairs stay.
bool HybridFavorites::OnDeleteLocalFav(int localId)
{
    return DeleteDependent("IDLocalFavorite", localId);
}

bool HybridFavorites::OnDeleteRemoteFav(int remoteId)
{
    return DeleteDependent("IDRemoteFavorite", remoteId);
}
