/*
 * Stores one project entry; later changes touch name and path, not the id.
 */
#include "RecentProject.h"

RecentProject::RecentProject(const std::string &name, const std::string &path, int id)
    : m_name(name)
    , m_path(path)
    , m_id(id)
{ }

void RecentProject::Set(const std::string &name, const std::string &path)
{
    m_name = name;
    m_path = path;
}
