/*
 * Switches a record between a connection it opened, deleted when replaced or when the record dies,
 * and a borrowed one it leaves alone.
 */
#include "SettsBase.h"

#include "SharedSettsDB.h"

SettsBase::SettsBase()
    : m_db(nullptr)
    , m_ownsDb(false)
    , m_appId(-1)
{ }

SettsBase::~SettsBase()
{
    if (m_ownsDb)
        delete m_db;
}

void SettsBase::OpenDB(const std::string &path)
{
    if (m_ownsDb)
        delete m_db;
    m_db = new SharedSettsDB(path);
    m_ownsDb = true;
}

void SettsBase::OpenDB(SharedSettsDB *db, int appId)
{
    if (m_ownsDb)
        delete m_db;
    m_db = db;
    m_ownsDb = false;
    m_appId = appId;
}
