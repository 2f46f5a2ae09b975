// An installed library opened on first use: its names resolve, and what is missing is named.
#include "SharedLibrary.h"

#include <gtest/gtest.h>
#include <zlib.h>

TEST(SharedLibrary, ResolvesTheNamesOfAnInstalledLibrary)
{
    SharedLibrary zlib("libz.so.1");
    const char *(*version)() = nullptr;
    ASSERT_TRUE(zlib.resolve("zlibVersion", version));
    // The first character is the major version, so a header and an installed library of different
    // minor releases still agree.
    EXPECT_EQ(version()[0], ZLIB_VERSION[0]);
    EXPECT_EQ(zlib.error(), "");
}

TEST(SharedLibrary, NamesTheMissingLibraryOrTheFirstMissingName)
{
    void (*entry)() = nullptr;
    SharedLibrary none("libpw-no-such-library.so.9");
    EXPECT_FALSE(none.resolve("zlibVersion", entry));
    // A failed lookup must leave the caller's pointer null, so it cannot be called by mistake.
    EXPECT_EQ(entry, nullptr);
    EXPECT_NE(none.error().find("libpw-no-such-library.so.9"), std::string::npos);

    SharedLibrary zlib("libz.so.1");
    EXPECT_FALSE(zlib.resolve("pw_no_such_call", entry));
    EXPECT_FALSE(zlib.resolve("pw_no_other_call", entry));
    // The second failed lookup does not replace the message: the first missing name stays on
    // record.
    EXPECT_EQ(zlib.error(), "libz.so.1 has no pw_no_such_call");
}
