#pragma once

#include "Rudi2Vez.h"

// Holds the client mutex; the outermost holder makes the queued callbacks after releasing it.
class R2AClientLock
{
public:
    explicit R2AClientLock(Rudi2Vez *client)
        : m_client(client)
    {
        m_client->Lock();
    }
    ~R2AClientLock() { m_client->Unlock(); }

private:
    Rudi2Vez *m_client;
};
