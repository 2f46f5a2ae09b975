#include "RecentProjects.h"

RecentProjects::RecentProjects()
    : m_loaded(false)
{ }

RecentProjects::~RecentProjects() = default;

void RecentProjects::ReadFromDB()
{
    m_loaded = true;
}
