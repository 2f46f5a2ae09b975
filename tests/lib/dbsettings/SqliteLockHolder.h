#pragma once

#include <string>

// A separate /usr/bin/python3 process that holds BEGIN EXCLUSIVE on a database file until
// release() or destruction, so that tests meet a real locked database.
class SqliteLockHolder
{
public:
    // holdSeconds bounds the lock even if the test never releases it.
    SqliteLockHolder(const std::string &dbPath, double holdSeconds = 30.0);
    ~SqliteLockHolder();

    // True once the peer reported that it holds the lock.
    bool locked() const { return m_locked; }
    // Asks the peer to roll back and waits for it to end.
    void release();

private:
    std::string m_releaseFile;
    void *m_pipe;
    bool m_locked;
};
