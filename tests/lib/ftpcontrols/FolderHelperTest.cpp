// Listing parsers on the sample Unix, DOS and HTML index lines, and the refusal of names that
// would leave a folder.
#include "FolderHelper.h"
#include "TestEnvironment.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <thread>

namespace {
FileInfoList ParseFtp(const wxString &text, bool hidden = false, bool *ok = nullptr)
{
    FileInfoList entries;
    // False when a line in the middle could not be read; the entries that were read are returned
    // all the same.
    bool result = FolderHelper::GetInstance()->parseFtp(text, entries, hidden);
    if (ok)
        *ok = result;
    return entries;
}

FileInfoList ParseHttp(const wxString &text)
{
    FileInfoList entries;
    FolderHelper::GetInstance()->parseHttp(text, entries);
    return entries;
}
} // namespace

TEST(ListingParsers, UnixLines)
{
    bool ok = false;
    FileInfoList entries = ParseFtp(
            "total 24\n"
            "-rw-r--r--    1 web      staff        5120 Jan 25 10:20 index.html\n"
            "lrwxrwxrwx    1 web      staff          11 Mar  3  2011 latest -> release-2.1\n"
            "drwxr-xr-x   2 web        4096 Jan 25 10:20 images\n"
            "-rw-r--r--    1 web      staff          10 Jan 25 10:20 .profile\n"
            "drwxr-xr-x    2 web      staff        4096 Jan 25 10:20 .\n",
            false, &ok);
    EXPECT_TRUE(ok);
    // Five lines follow the total, and three become entries: .profile is dropped because hidden is
    // false, and the folder's own "." line is dropped too. The total line neither adds an entry
    // nor makes the answer false.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, "index.html");
    EXPECT_EQ(entries[0].owner, "web");
    EXPECT_EQ(entries[0].group, "staff");
    EXPECT_EQ(entries[0].size, 5120u);
    EXPECT_EQ(entries[0].modified.GetDay(), 25);
    EXPECT_EQ(entries[0].modified.GetHour(), 10);
    EXPECT_EQ(entries[1].name, "latest -> release-2.1");
    // A link is flagged as a folder as well as a link, and its name keeps the arrow and the
    // target. GetLink takes the target out of that name.
    EXPECT_TRUE(entries[1].isLink && entries[1].isDir);
    EXPECT_EQ(entries[1].modified.GetYear(), 2011);
    // Starts at -1 so that the 0 checked below can only have been written by GetLink.
    int up = -1;
    EXPECT_EQ(FolderHelper::GetLink(&entries[1], up), "release-2.1");
    EXPECT_EQ(up, 0);
    EXPECT_EQ(entries[2].name, "images");
    EXPECT_TRUE(entries[2].isDir);
    // This line has one name column instead of owner and group, so the size stands one column
    // earlier than in the other lines and must still be found.
    EXPECT_EQ(entries[2].size, 4096u);
    // The .profile line that was dropped above gives an entry once hidden files are asked for.
    EXPECT_EQ(ParseFtp("-rw-r--r--    1 web      staff          10 Jan 25 10:20 .profile\n", true)
                      .size(),
              1u);
}

TEST(ListingParsers, DosLines)
{
    FileInfoList entries = ParseFtp("01-25-12  10:20AM       <DIR>          images\n"
                                    "01-25-12  10:21PM                 5120 index.html\n"
                                    "01-25-99  10:21AM                    1 old.txt\n"
                                    "01-25-12  10:21AM       <DIR>          ..\n");
    // The ".." line gives no entry, so three of the four lines remain.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, "images");
    // DOS lines carry no mode column; the parser makes up a text that only marks the folder.
    EXPECT_EQ(entries[0].modeText, "d---------");
    EXPECT_EQ(entries[0].modified.GetYear(), 2012);
    EXPECT_EQ(entries[0].modified.GetHour(), 10);
    EXPECT_EQ(entries[1].size, 5120u);
    // 10:21PM becomes hour 22, while 10:20AM above stays 10.
    EXPECT_EQ(entries[1].modified.GetHour(), 22);
    // Two-digit years are spread over two centuries: 99 is read as 1999, but 12 as 2012.
    EXPECT_EQ(entries[2].modified.GetYear(), 1999);
}

TEST(ListingParsers, HtmlIndexLines)
{
    struct Case
    {
        const char *line;
        const char *name;
        bool dir;
        uint64_t size;
    };
    // The first five rows show one folder in different index layouts, and each must give the name
    // without its slash and the size 0 for "-". Size suffixes count in steps of 1024: 5.0K is 5 *
    // 1024 = 5120, and 1.2M is 1.2 * 1048576 = 1258291.2, cut to 1258291. The last two rows need
    // %20 and &amp; decoded in the name.
    Case cases[] = {
            {"<a href=\"images/\"><img src=\"/icons/folder.gif\" alt=\"[DIR]\"></a> <a "
             "href=\"images/\">images/</a>   25-Jan-2012 10:20    -",
             "images", true, 0},
            {"<img src=\"/icons/folder.gif\" alt=\"[DIR]\" width=\"16\" height=\"16\" /> <a "
             "href=\"images/\">images/</a>   25-Jan-2012 10:20    -",
             "images", true, 0},
            {"<img src=\"/icons/folder.gif\" alt=\"[DIR]\"> <a href=\"images/\">images/</a>   "
             "25-Jan-2012 10:20    -",
             "images", true, 0},
            {"<tr><td valign=\"top\"><img src=\"/icons/folder.gif\" alt=\"[DIR]\"></td><td><a "
             "href=\"images/\">images/</a></td><td align=\"right\">25-Jan-2012 10:20  </td><td "
             "align=\"right\">  - </td></tr>",
             "images", true, 0},
            {"<tr><td class=\"n\"><a href=\"images/\">images</a>/</td><td class=\"m\">2012-Jan-25 "
             "10:20:30</td><td class=\"s\">- &nbsp;</td><td class=\"t\">Directory</td></tr>",
             "images", true, 0},
            {"<a href=\"index.html\">index.html</a>   25-Jan-2012 10:21    5.0K", "index.html",
             false, 5120},
            {"<a href=\"My%20File.png\">My File.png</a>   25-Jan-2012 10:21    1.2M", "My File.png",
             false, 1258291},
            {"<a href=\"a&amp;b.txt\">a&amp;b.txt</a>   25-Jan-2012 10:21    23", "a&b.txt", false,
             23},
    };
    for (const Case &c : cases) {
        FileInfoList entries = ParseHttp(wxString::FromUTF8(c.line));
        // Has to be an ASSERT, because the checks below index the first entry.
        ASSERT_EQ(entries.size(), 1u) << c.line;
        EXPECT_EQ(entries[0].name, wxString::FromUTF8(c.name)) << c.line;
        EXPECT_EQ(entries[0].isDir, c.dir) << c.line;
        EXPECT_EQ(entries[0].size, c.size) << c.line;
        EXPECT_EQ(entries[0].modified.GetYear(), 2012) << c.line;
    }
}

// Long digit runs (fuzz-found) and edge values: a field no listing can hold leaves the line
// unread (no entry, the answer false as for any other unread line in the middle); values in
// range are read exactly, and a date the calendar refuses keeps the epoch as before.
TEST(ListingParsers, NumbersAreReadWithRangeChecks)
{
    // The largest signed 64-bit value, 2^63 - 1. One more is already refused, although the size
    // field is compared as an unsigned number.
    const uint64_t maxSize = 9223372036854775807ULL;
    struct Case
    {
        const char *line;
        bool read;
        uint64_t size;
        int year; // 0: the epoch value
    };
    // Several numbers are chosen to look valid after wrapping: 18446744073709551616 is 2^64 and
    // would become 0, and 4294967297 is 2^32 + 1 and would become 1 in 32 bits. Leading zeros do
    // not count as length, so the long run ending in 42 is read. "1,234" gives 1, as reading stops
    // at the comma. Years are accepted up to 9999. Month 13 and February 30 fit the fields but not
    // the calendar, so they keep the entry and lose only the date.
    const Case cases[] = {
            {"01-25-12  10:21AM    99999999999999999999999 a", false, 0, 0},
            {"01-25-12  10:21AM    18446744073709551616 a", false, 0, 0},
            {"01-25-12  10:21AM    9223372036854775808 a", false, 0, 0},
            {"01-25-12  10:21AM    9223372036854775807 a", true, maxSize, 2012},
            {"01-25-12  10:21AM    0000000000000000000000000000042 a", true, 42, 2012},
            {"01-25-12  10:21AM    1,234 a", true, 1, 2012},
            {"01-25-99999999999999999999  10:21AM    5 a", false, 0, 0},
            {"01-25-4294967297  10:21AM    5 a", false, 0, 0},
            {"99999999999999999999-25-12  10:21AM    5 a", false, 0, 0},
            {"01-2147483648-12  10:21AM    5 a", false, 0, 0},
            {"01-25-12  99999999999999999999:21AM    5 a", false, 0, 0},
            {"01-25-12  10:99999999999999999999AM    5 a", false, 0, 0},
            {"01-25-9999  10:21AM    5 a", true, 5, 9999},
            {"13-25-12  10:21AM    5 a", true, 5, 0},
            {"02-30-12  10:21AM    5 a", true, 5, 0},
            {"-rw-r--r--  1 web staff  5 Jan 25  99999999999999999999 a", false, 0, 0},
            {"-rw-r--r--  1 web staff  5 Jan 25  4294967296 a", false, 0, 0},
            {"-rw-r--r--  1 web staff  5 Jan 25  10000 a", false, 0, 0},
            {"-rw-r--r--  1 web staff  5 Jan 25  9999 a", true, 5, 9999},
            {"-rw-r--r--  1 web staff  5 Feb 30  2011 a", true, 5, 0},
            {"-rw-r--r--  1 web staff  99999999999999999999999 Jan 25  2011 a", false, 0, 0},
            {"-rw-r--r--  1 web staff  9223372036854775807 Jan 25  2011 a", true, maxSize, 2011},
            {"-rw-r--r--  1 web  18446744073709551616 Jan 25  2011 a", false, 0, 0},
            {"-rw-r--r--  1 web  4096 Jan 25  99999999999999999999 a", false, 0, 0},
    };
    for (const Case &c : cases) {
        bool ok = false;
        // The tested line stands between a total line and a good DOS line. The good line must come
        // out in every case, which shows that one unread line does not end the parse, and that
        // Unix and DOS lines may be mixed in one listing.
        const FileInfoList entries = ParseFtp(
                wxString("total 1\n") + c.line + "\n01-25-12  10:21AM    7 last\n", false, &ok);
        EXPECT_EQ(ok, c.read) << c.line;
        ASSERT_EQ(entries.size(), c.read ? 2u : 1u) << c.line;
        EXPECT_EQ(entries.back().name, "last") << c.line;
        if (c.read) {
            EXPECT_EQ(entries[0].name, "a") << c.line;
            EXPECT_EQ(entries[0].size, c.size) << c.line;
            if (c.year) {
                EXPECT_EQ(entries[0].modified.GetYear(), c.year) << c.line;
            } else {
                EXPECT_EQ(entries[0].modified, wxDateTime((time_t)0)) << c.line;
            }
        }
    }
    // Index pages: a size no file can have leaves the line out.
    EXPECT_TRUE(ParseHttp("<a href=\"a\">a</a>   25-Jan-2012 10:21    99999999999999999999999G")
                        .empty());
    const FileInfoList big = ParseHttp("<a href=\"a\">a</a>   25-Jan-2012 10:21    1024G");
    ASSERT_EQ(big.size(), 1u);
    // 1024G is 1024 * 2^30 = 2^40 bytes, which no longer fits in 32 bits.
    EXPECT_EQ(big[0].size, 1024ULL << 30);
}

TEST(ListingParsers, NamesThatLeaveTheFolderAreRefused)
{
    EXPECT_TRUE(
            ParseFtp("-rw-r--r--    1 web      staff        5120 Jan 25 10:20 ../../etc/passwd\n")
                    .empty());
    // The backslash separates folders too, so it is refused in a name just like the slash.
    EXPECT_TRUE(ParseFtp("01-25-12  10:21AM                 5120 a\\..\\b\n").empty());
    // The last four are harmless to look at until they are decoded: %2E%2E/ is "../", ..%2Fsecret
    // is "../secret", %00 is a null character and %0A a line break. The check therefore has to see
    // the decoded name.
    const char *hrefs[] = {"../",     "/",           "/etc/passwd", "http://evil/x", "a?x=1",
                           "%2E%2E/", "..%2Fsecret", "a%00b",       "%0Aname"};
    for (const char *href : hrefs) {
        wxString line = wxString::Format("<a href=\"%s\">x</a>   25-Jan-2012 10:21    5", href);
        EXPECT_TRUE(ParseHttp(line).empty()) << href;
    }
    // Control characters are refused, but blanks and non-ASCII letters are ordinary parts of a
    // name.
    EXPECT_FALSE(FolderHelper::IsSafeEntryName(wxString("a\x01", 2)));
    EXPECT_TRUE(FolderHelper::IsSafeEntryName(wxString::FromUTF8("r\xC3\xA9sum\xC3\xA9 1.pdf")));
}

TEST(ListingParsers, ParsesRunOnSeveralThreadsAtOnce)
{
    std::vector<std::thread> threads;
    std::atomic<int> good {0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&good, t] {
            for (int i = 0; i < 50; ++i) {
                FileInfoList entries = ParseFtp(
                        "-rw-r--r--    1 web      staff        5120 Jan 25 10:20 .hidden\n", t % 2);
                // The thread number also picks the hidden flag: threads 1 and 3 expect one entry,
                // threads 0 and 2 expect none. Mixed-up state between parses would show as a wrong
                // count. With every parse right, the total is 4 * 50 = 200.
                if (entries.size() == (size_t)(t % 2))
                    ++good;
            }
        });
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(good.load(), 200);
}

// Tcl, whose expressions match the lines, is loaded by the first line matched, not before.
// Checked in a fresh process of this program, where no earlier test has matched a line yet.
TEST(ListingParsers, TclIsLoadedByTheFirstLineMatched)
{
    // This style runs the test program anew for the child. The "fast" style only forks, and the
    // child would inherit a Tcl library that earlier tests had loaded.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child reports through its exit code: 0 needs the library absent after GetInstance,
    // exactly one parsed entry, and the library present afterwards.
    EXPECT_EXIT(
            {
                const auto loaded = [] { return TestEnvironment::isLibraryLoaded("libtcl8.6.so"); };
                FolderHelper::GetInstance();
                const bool before = loaded();
                const size_t entries =
                        ParseFtp("-rw-r--r--    1 web      staff        5120 Jan 25 10:20 "
                                 "a.html\n")
                                .size();
                std::exit(!before && entries == 1 && loaded() ? 0 : 1);
            },
            testing::ExitedWithCode(0), "");
}
