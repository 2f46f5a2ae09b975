#pragma once

#include "SettingsTestSupport.h"

#include <string>

namespace RecordsTest {

// A copy of the seed with an open connection, for one record class at a time.
struct SeedDatabase
{
    SeedDatabase()
        : path(TestEnvironment::makeTempDir("rec") + "/SharedSettings.bfs")
    {
        SettingsTest::copySeed(path);
    }
    bool open()
    {
        db.SetGlobalSettingsKey(SettingsTest::globalKey());
        return db.Init(path);
    }
    std::string sql(const std::string &text) const { return SettingsTest::sqlite(path, text); }
    // Runs a python3 script with the database path as its only argument (a second program
    // writing the shared file, as another application of the maker would).
    int python(const std::string &script) const
    {
        const std::string file = path + ".py";
        TestEnvironment::writeFile(file,
                                   "import sqlite3, sys\ncon = sqlite3.connect(sys.argv[1])\n"
                                           + script + "\ncon.commit()\ncon.close()\n");
        return TestEnvironment::run("/usr/bin/python3 '" + file + "' '" + path + "'");
    }

    std::string path;
    SettingsTest::RecordingDB db;
};

// A second connection on the same file, as after a restart.
struct Reopened
{
    explicit Reopened(const std::string &path)
    {
        db.SetGlobalSettingsKey(SettingsTest::globalKey());
        ok = db.Init(path);
    }
    SettingsTest::RecordingDB db;
    bool ok;
};

} // namespace RecordsTest
