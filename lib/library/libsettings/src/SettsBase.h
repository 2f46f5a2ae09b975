#pragma once

#include <string>

class SharedSettsDB;

// Base of every record class of the settings library: the connection the record reads and
// writes through (shared, or its own) and the application id its rows carry.
class SettsBase
{
public:
    SettsBase();
    virtual ~SettsBase();
    SettsBase(const SettsBase &) = delete;
    SettsBase &operator=(const SettsBase &) = delete;

    // Opens a connection of its own on the file; the record deletes it.
    void OpenDB(const std::string &path);
    // Attaches to a connection owned elsewhere, under the given application id.
    void OpenDB(SharedSettsDB *db, int appId);

    SharedSettsDB *GetDB() const { return m_db; }
    int GetAppId() const { return m_appId; }

protected:
    SharedSettsDB *m_db;
    bool m_ownsDb;
    int m_appId;
};
