/*
 * Checks the settings read from postwright.conf at three levels: a small file written by the test,
 * the file in the share directory, and the source tree around it. The first fixes how values,
 * groups and missing entries are read. The second holds the real file to the expected count and
 * form of its entries, and the third takes the keys from the file and searches the sources for
 * them.
 */
#include "AppConfig.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>
#include <regex>

namespace {

TEST(AppConfig, ReadsTopLevelValuesAndGroups)
{
    const std::string dir = TestEnvironment::makeTempDir("conf");
    // Entries above the first [group] line are the top-level ones, so the groups have to come
    // last.
    TestEnvironment::writeFile(dir + "/postwright.conf",
                               "; comment\n"
                               "help.support_url=https://example.com/help\n"
                               "share.site_url=https://example.com/a,b\n"
                               "[EditorScripts]\nsCommJs=abc\nsJqueryUI=def\n"
                               "[SettingsLibrary]\nGlobalSettingsKey=0123\n");
    const AppConfig config(dir + "/postwright.conf");
    ASSERT_TRUE(config.isLoaded());
    EXPECT_EQ(config.supportUrl(), "https://example.com/help");
    EXPECT_EQ(config.shareSiteUrl(), "https://example.com/a, b");
    EXPECT_EQ(config.quickStartUrl(), "");
    EXPECT_EQ(config.value("missing", "fallback"), "fallback");
    EXPECT_EQ(config.globalSettingsKey(), "0123");
    const auto keys = config.editorScriptKeys();
    // Stops here on a wrong count, because at() below throws for an absent key.
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys.at("sCommJs"), "abc");

    const AppConfig missing(dir + "/none.conf");
    EXPECT_FALSE(missing.isLoaded());
    EXPECT_TRUE(missing.editorScriptKeys().empty());
}

TEST(AppConfig, ShippedFileHoldsSixScriptKeysAndHttpsAddresses)
{
    const AppConfig config(TestEnvironment::shareDir() + "/postwright.conf");
    ASSERT_TRUE(config.isLoaded());
    const auto keys = config.editorScriptKeys();
    ASSERT_EQ(keys.size(), 6u);
    const std::regex hex96("[0-9a-f]{96}");
    // The message names only the entry, so a failing key's value is not printed by it.
    for (const auto &key : keys)
        EXPECT_TRUE(std::regex_match(key.second, hex96)) << key.first;
    EXPECT_FALSE(config.globalSettingsKey().empty());
    // rfind with position 0 can match only at the start of the text.
    for (const std::string &url :
         {config.supportUrl(), config.quickStartUrl(), config.shareSiteUrl()})
        EXPECT_EQ(url.rfind("https://", 0), 0u) << url;
}

// The keys live only in postwright.conf: no C++ source of the program, and no generated
// source, holds one of them.
TEST(AppConfig, NoKeyIsALiteralInSources)
{
    const AppConfig config(TestEnvironment::sourceDir() + "/resources/postwright.conf");
    ASSERT_TRUE(config.isLoaded());
    std::vector<std::string> keys;
    for (const auto &key : config.editorScriptKeys())
        keys.push_back(key.second);
    keys.push_back(config.globalSettingsKey());
    for (const std::string &key : keys) {
        // With -l grep prints the names of matching files, so empty output means no hit. The
        // --include patterns leave .conf files out.
        const std::string hits = TestEnvironment::capture(
                "grep -rl --include='*.cpp' --include='*.h' --include='*.txt' -F '" + key + "' '"
                + TestEnvironment::sourceDir() + "/multiplatform' '" + TestEnvironment::sourceDir()
                + "/linux' '" + TestEnvironment::sourceDir() + "/lib' '"
                + TestEnvironment::sourceDir() + "/tools' '" + TestEnvironment::binaryDir()
                + "/resources' 2>/dev/null");
        EXPECT_EQ(hits, "");
    }
}

} // namespace
