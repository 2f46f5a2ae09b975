#pragma once

#include "SettingsHelper.h"
#include "SharedSettsDB.h"
#include "TestEnvironment.h"

#include <string>

namespace SettingsTest {

// The key the tests hand to the settings helper in place of the one in postwright.conf.
inline const char *globalKey()
{
    return "TestGlobalSettingsKey0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
}

inline std::string seedPath()
{
    return TestEnvironment::shareDir() + "/SharedSettings.bfs";
}

// Runs SQL on a database file with the sqlite3 command-line program; returns its output.
// The SQL goes through a file, so it may hold any quotes.
inline std::string sqlite(const std::string &db, const std::string &sql)
{
    std::string script = db + ".test.sql";
    TestEnvironment::writeFile(script, sql);
    std::string out = TestEnvironment::capture("sqlite3 -batch '" + db + "' < '" + script + "'");
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

// A copy of the built seed database at path.
inline void copySeed(const std::string &path)
{
    TestEnvironment::writeFile(path, TestEnvironment::readFile(seedPath()));
}

// A connection whose log texts are kept for the test.
class RecordingDB : public SharedSettsDB
{
public:
    void SendToLog(const std::string &text) override { log += text; }
    std::string log;
};

// The application's helper as the tests build it: records its hook calls and the logs of the
// connections it makes.
class TestSettingsHelper : public SettingsHelper
{
public:
    TestSettingsHelper() { SetGlobalSettingsKey(globalKey()); }
    ~TestSettingsHelper() override { Done(); }
    void UpdateApplicationData() override { ++updateCalls; }
    void PatchHook() override { ++patchCalls; }
    SharedSettsDB *CreateDataBase() override { return new RecordingDB(); }
    // What the settings database connection logged.
    std::string log() const
    {
        auto *db = dynamic_cast<RecordingDB *>(GetDataBase());
        return db ? db->log : std::string();
    }
    int updateCalls = 0;
    int patchCalls = 0;
};

} // namespace SettingsTest
