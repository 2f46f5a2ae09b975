/*
 * Gives favourite folders their own method names over the generic list. The calls pass straight to
 * the base class, and the lookup by path is the one that supplies its own match.
 */
#include "LocalFavorites.h"

LocalFavorites::LocalFavorites() = default;
LocalFavorites::~LocalFavorites() = default;

int LocalFavorites::SaveLocalFavorite(const std::string &name, LocalFavorite &item)
{
    return Save(name, item);
}

bool LocalFavorites::DeleteLocalFavorite(const std::string &name)
{
    return Delete(name);
}

std::vector<LocalFavorite> LocalFavorites::GetLocalFavorites()
{
    return All();
}

LocalFavorite LocalFavorites::GetLocalFavoriteByName(const std::string &name)
{
    return ByName(name);
}

LocalFavorite LocalFavorites::GetLocalFavoriteById(int id)
{
    return ById(id);
}

LocalFavorite LocalFavorites::GetLocalFavoriteByPath(const std::string &path)
{
    // Compares the exact text: "/home/a" does not find an entry stored as "/home/a/".
    return First([&](const LocalFavorite &item) { return item.Url == path; });
}

int LocalFavorites::GetLocalFavoritesCount()
{
    return Count();
}

bool LocalFavorites::ExistsLocalFavorite(const std::string &name)
{
    return Exists(name);
}
