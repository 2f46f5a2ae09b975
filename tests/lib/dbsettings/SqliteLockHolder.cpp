/*
 * Starts a Python peer with popen and blocks on its first output line to learn whether the lock is
 * held; release() ends the peer and can be called twice, since it clears the pipe.
 */
#include "SqliteLockHolder.h"

#include "TestEnvironment.h"

#include <cstdio>
#include <cstring>

SqliteLockHolder::SqliteLockHolder(const std::string &dbPath, double holdSeconds)
    : m_pipe(nullptr)
    , m_locked(false)
{
    m_releaseFile = TestEnvironment::makeTempDir("lock") + "/release";
    std::string command = "/usr/bin/python3 '" + TestEnvironment::sourceDir()
            + "/tests/peers/sqlite_lock_holder.py' '" + dbPath + "' '" + m_releaseFile + "' "
            + std::to_string(holdSeconds);
    FILE *pipe = popen(command.c_str(), "r");
    m_pipe = pipe;
    if (!pipe)
        return;
    char line[64] = {0};
    if (fgets(line, sizeof line, pipe))
        m_locked = strncmp(line, "locked", 6) == 0;
}

SqliteLockHolder::~SqliteLockHolder()
{
    release();
}

void SqliteLockHolder::release()
{
    if (!m_pipe)
        return;
    // The file must exist before pclose, which waits for the peer to exit.
    TestEnvironment::writeFile(m_releaseFile, "");
    pclose(static_cast<FILE *>(m_pipe));
    m_pipe = nullptr;
}
