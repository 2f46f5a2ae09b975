#include "ZipUtils.h"
#include "JsonHelper.h"
#include "TestEnvironment.h"

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <sstream>

namespace fs = std::filesystem;
using namespace TestEnvironment;

namespace {

std::string quote(const std::string &path)
{
    return "'" + path + "'";
}

std::string craftScript()
{
    return sourceDir() + "/tests/multiplatform/Utils/ZipUtilsCraft.py";
}

bool zipFolder(const std::string &archive, const std::string &folder)
{
    ZipUtils zip;
    return zip.ZipFolder(const_cast<char *>(archive.c_str()), folder);
}

bool unzipFolder(const std::string &archive, const std::string &folder)
{
    ZipUtils zip;
    return zip.UnZipFolder(const_cast<char *>(archive.c_str()), folder);
}

// Writes an archive with exactly these entry names through Python's zipfile: entries of
// name, text and optionally how it is stored (see the script).
void craft(const std::string &archive, const std::vector<std::vector<std::string>> &entries)
{
    Json::Value list(Json::arrayValue);
    for (const auto &entry : entries) {
        Json::Value item(Json::arrayValue);
        for (const std::string &part : entry)
            item.append(part);
        list.append(item);
    }
    const std::string spec = archive + ".json";
    writeFile(spec, JsonHelper::WriteJsonToString(list));
    ASSERT_EQ(run("/usr/bin/python3 " + quote(craftScript()) + " craft " + quote(archive) + " "
                  + quote(spec)),
              0);
}

std::set<std::string> zipinfoNames(const std::string &archive)
{
    // Names shown as the tool reads them, in a UTF-8 locale.
    std::istringstream lines(
            capture("LC_ALL=C.UTF-8 zipinfo -1 " + quote(archive) + " 2>/dev/null"));
    std::set<std::string> names;
    for (std::string line; std::getline(lines, line);)
        names.insert(line);
    return names;
}

// The entries as the craft script inspects them, in archive order.
std::vector<Json::Value> inspectEntries(const std::string &archive)
{
    std::istringstream lines(
            capture("/usr/bin/python3 " + quote(craftScript()) + " inspect " + quote(archive)));
    std::vector<Json::Value> entries;
    std::string line;
    std::getline(lines, line); // the archive's own record
    while (std::getline(lines, line))
        entries.push_back(JsonHelper::readObject(line));
    return entries;
}

std::set<std::string> treeOf(const std::string &folder)
{
    std::set<std::string> names;
    for (auto &entry : fs::recursive_directory_iterator(folder))
        names.insert(fs::relative(entry.path(), folder).string()
                     + (entry.is_directory() ? "/" : ""));
    return names;
}

std::string randomBytes(size_t size, unsigned seed)
{
    std::mt19937 gen(seed);
    std::string data(size, '\0');
    for (char &c : data)
        c = static_cast<char>(gen() & 0xff);
    return data;
}

std::string fromHex(const std::string &hex)
{
    std::string bytes;
    for (size_t at = 0; at + 1 < hex.size(); at += 2)
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(at, 2), nullptr, 16)));
    return bytes;
}

unsigned field16(const std::string &data, size_t at)
{
    return static_cast<unsigned char>(data[at]) | static_cast<unsigned char>(data[at + 1]) << 8;
}

uint32_t field32(const std::string &data, size_t at)
{
    return field16(data, at) | static_cast<uint32_t>(field16(data, at + 2)) << 16;
}

// Where an entry's general purpose flags lie in the archive's bytes.
struct FlagPlaces
{
    std::string name;
    size_t local = 0; // in the local header
    size_t central = 0; // in the central directory record
};

// The entries of an archive (no zip64, no archive comment) as its central directory lists them.
std::vector<FlagPlaces> flagPlaces(const std::string &data)
{
    std::vector<FlagPlaces> places;
    const size_t end = data.rfind(std::string("PK\x05\x06", 4));
    if (end == std::string::npos || end + 22 > data.size())
        return places;
    size_t at = field32(data, end + 16);
    for (unsigned entry = 0; entry < field16(data, end + 10); ++entry) {
        if (at + 46 > data.size() || data.compare(at, 4, std::string("PK\x01\x02", 4)) != 0)
            return {};
        FlagPlaces place;
        place.name = data.substr(at + 46, field16(data, at + 28));
        place.central = at + 8;
        place.local = field32(data, at + 42) + 6;
        places.push_back(place);
        at += 46 + field16(data, at + 28) + field16(data, at + 30) + field16(data, at + 32);
    }
    return places;
}

// The flag rule of the packing before names that are not UTF-8 were told apart: every name
// with a byte beyond ASCII was flagged as UTF-8.
unsigned earlierFlagRule(const std::string &name)
{
    for (const char c : name) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return 0x800;
    }
    return 0;
}

// The archive as the earlier rule would have written it: the same bytes with each entry's
// flags (in its local header and in its central record) as that rule sets them.
std::string withEarlierFlags(std::string data)
{
    for (const FlagPlaces &place : flagPlaces(data)) {
        for (const size_t at : {place.local, place.central}) {
            const unsigned flags = (field16(data, at) & ~0x800u) | earlierFlagRule(place.name);
            data[at] = static_cast<char>(flags & 0xff);
            data[at + 1] = static_cast<char>(flags >> 8);
        }
    }
    return data;
}

// A name of count random characters, each a well-formed UTF-8 sequence of one to four bytes
// (no "/" or backslash, no control characters, no surrogates).
std::string randomUtf8Name(std::mt19937 &gen, int count)
{
    std::string name;
    for (int i = 0; i < count; ++i) {
        uint32_t cp = 0;
        switch (gen() % 4) {
        case 0:
            cp = 0x20 + gen() % 0x5f;
            break;
        case 1:
            cp = 0x80 + gen() % (0x800 - 0x80);
            break;
        case 2:
            do {
                cp = 0x800 + gen() % (0x10000 - 0x800);
            } while (cp >= 0xd800 && cp <= 0xdfff);
            break;
        default:
            cp = 0x10000 + gen() % (0x110000 - 0x10000);
            break;
        }
        if (cp == '/' || cp == '\\')
            cp = '_';
        if (cp < 0x80) {
            name.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            name.push_back(static_cast<char>(0xc0 | cp >> 6));
            name.push_back(static_cast<char>(0x80 | (cp & 0x3f)));
        } else if (cp < 0x10000) {
            name.push_back(static_cast<char>(0xe0 | cp >> 12));
            name.push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3f)));
            name.push_back(static_cast<char>(0x80 | (cp & 0x3f)));
        } else {
            name.push_back(static_cast<char>(0xf0 | cp >> 18));
            name.push_back(static_cast<char>(0x80 | (cp >> 12 & 0x3f)));
            name.push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3f)));
            name.push_back(static_cast<char>(0x80 | (cp & 0x3f)));
        }
    }
    return name;
}

} // namespace

TEST(ZipUtilsTest, PacksOneDeflatedEntryPerFileWithRelativeNames)
{
    const std::string dir = makeTempDir("pack");
    const std::string folder = dir + "/staging";
    writeFile(folder + "/project.json", "{}\n");
    writeFile(folder + "/empty.txt", "");
    writeFile(folder + "/resources/img/a.png", randomBytes(3000, 1));
    fs::create_directories(folder + "/empty-folder/inner");
    // Old files: entries still carry the packing time.
    ASSERT_EQ(run("touch -d 2001-02-03 " + quote(folder + "/project.json")), 0);
    // A link to a folder (here a cycle) is neither followed nor stored; a file link is a file.
    fs::create_directory_symlink(folder, folder + "/resources/loop");
    fs::create_symlink(folder + "/project.json", folder + "/linked.json");

    const std::string archive = dir + "/out.pwt";
    ASSERT_TRUE(zipFolder(archive, folder));
    EXPECT_EQ(zipinfoNames(archive),
              (std::set<std::string> {"project.json", "empty.txt", "resources/img/a.png",
                                      "linked.json"}));

    std::istringstream lines(
            capture("/usr/bin/python3 " + quote(craftScript()) + " inspect " + quote(archive)));
    std::string line;
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_EQ(JsonHelper::getString(JsonHelper::readObject(line), "comment", "?"), "");
    std::time_t now = std::time(nullptr);
    std::tm local = {};
    localtime_r(&now, &local);
    int entries = 0;
    while (std::getline(lines, line)) {
        const Json::Value info = JsonHelper::readObject(line);
        const std::string name = JsonHelper::getString(info, "name");
        ++entries;
        EXPECT_EQ(JsonHelper::getInt(info, "method"), 8) << name;
        // Plain files of a Unix system; ASCII names carry no UTF-8 flag.
        EXPECT_EQ(JsonHelper::getInt(info, "mode", -1), 0100644) << name;
        EXPECT_EQ(JsonHelper::getInt(info, "system", -1), 3) << name;
        EXPECT_EQ(JsonHelper::getInt(info, "flags", -1), 0) << name;
        // Written as 0; zlib's text detection may set the text bit itself.
        const int internal = JsonHelper::getInt(info, "internal", -1);
        EXPECT_TRUE(internal == 0 || internal == 1) << name;
        EXPECT_EQ(JsonHelper::getInt(info, "extra", -1), 0) << name;
        EXPECT_EQ(JsonHelper::getInt(info, "comment", -1), 0) << name;
        EXPECT_EQ(JsonHelper::intAt(JsonHelper::getArray(info, "date"), 0), local.tm_year + 1900)
                << name;
    }
    EXPECT_EQ(entries, 4);
    // Another tool reads it and finds the bytes intact.
    EXPECT_EQ(run("unzip -tq " + quote(archive) + " >/dev/null"), 0);
    EXPECT_EQ(capture("unzip -p " + quote(archive) + " resources/img/a.png"), randomBytes(3000, 1));
}

// A name that is not plain ASCII is stored as UTF-8 with the UTF-8 flag (general purpose bit
// 11), so that other tools show and unpack it as written; plain ASCII names stay unflagged.
TEST(ZipUtilsTest, NamesBeyondAsciiAreFlaggedAsUtf8)
{
    struct Case
    {
        const char *name;
        bool flagged;
    };
    const Case cases[] = {{"plain.png", false},
                          {"resources/images/My photo \xc3\xa9t\xc3\xa9.png", true},
                          {"dossier \xc3\xa9t\xc3\xa9/logo.png", true},
                          {"\xe5\x86\x99\xe7\x9c\x9f/\xf0\x9f\x93\xb7.jpg", true}};
    const std::string dir = makeTempDir("utf8");
    const std::string folder = dir + "/src";
    for (const Case &c : cases)
        writeFile(folder + "/" + c.name, c.name);
    const std::string archive = dir + "/names.pwt";
    ASSERT_TRUE(zipFolder(archive, folder));

    std::map<std::string, int> flags;
    for (const Json::Value &info : inspectEntries(archive))
        flags[JsonHelper::getString(info, "name")] = JsonHelper::getInt(info, "flags", -1);
    const std::set<std::string> listed = zipinfoNames(archive);
    for (const Case &c : cases) {
        ASSERT_TRUE(flags.count(c.name)) << c.name;
        EXPECT_EQ(c.flagged ? 0x800 : 0, flags[c.name]) << c.name;
        EXPECT_TRUE(listed.count(c.name)) << c.name;
    }
    // unzip and this code unpack the names as written.
    ASSERT_EQ(run("LC_ALL=C.UTF-8 unzip -q " + quote(archive) + " -d " + quote(dir + "/theirs")),
              0);
    EXPECT_EQ(run("diff -r " + quote(folder) + " " + quote(dir + "/theirs")), 0);
    ASSERT_TRUE(unzipFolder(archive, dir + "/ours"));
    EXPECT_EQ(run("diff -r " + quote(folder) + " " + quote(dir + "/ours")), 0);
}

// A file name that is not UTF-8 (a legacy code page's, as another zip tool wrote it and a project
// file carried it to disk) is stored as its bytes without the UTF-8 flag: Python's zipfile and
// unzip read the archive, and it unpacks under the same bytes. Well-formed UTF-8 beyond ASCII
// stays flagged, up to U+10FFFF.
TEST(ZipUtilsTest, OnlyWellFormedUtf8NamesAreFlagged)
{
    struct Case
    {
        const char *name;
        bool flagged;
    };
    const Case cases[] = {
            {"plain.png", false},
            {"caf\xc3\xa9.png", true},
            {"last \xf4\x8f\xbf\xbf.png", true},
            {"before surrogates \xed\x9f\xbf.png", true},
            {"after surrogates \xee\x80\x80.png", true},
            {"caf\xe9.png", false},
            {"\xe9t\xe9/logo.png", false},
            {"stray \x80.png", false},
            {"cut \xc3.png", false},
            {"overlong \xc0\xae.png", false},
            {"overlong \xe0\x80\xae.png", false},
            {"overlong \xf0\x80\x80\xae.png", false},
            {"surrogate \xed\xa0\x80.png", false},
            {"beyond \xf4\x90\x80\x80.png", false},
            {"beyond \xf5\x80\x80\x80.png", false},
            {"\xff\xfe.png", false},
    };
    const std::string dir = makeTempDir("legacy-names");
    const std::string folder = dir + "/src";
    for (const Case &c : cases)
        writeFile(folder + "/" + c.name, std::string("data of ") + c.name);
    const std::string archive = dir + "/names.pwt";
    ASSERT_TRUE(zipFolder(archive, folder));

    // Python's zipfile opens the archive and reads every entry under its stored bytes.
    std::map<std::string, Json::Value> entries;
    for (const Json::Value &info : inspectEntries(archive))
        entries[fromHex(JsonHelper::getString(info, "raw"))] = info;
    ASSERT_EQ(entries.size(), std::size(cases));
    std::set<std::string> names;
    for (const Case &c : cases) {
        names.insert(c.name);
        ASSERT_TRUE(entries.count(c.name)) << c.name;
        const Json::Value &info = entries[c.name];
        EXPECT_EQ(c.flagged ? 0x800 : 0, JsonHelper::getInt(info, "flags", -1)) << c.name;
        EXPECT_EQ(std::string("data of ") + c.name, fromHex(JsonHelper::getString(info, "data")))
                << c.name;
    }
    // unzip lists and tests it, and it unpacks as the same names.
    EXPECT_EQ(run("unzip -tqq " + quote(archive) + " >/dev/null"), 0);
    const std::vector<std::string> listed = splitLines(capture("unzip -Z1 " + quote(archive)));
    EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()), names);
    ASSERT_TRUE(unzipFolder(archive, dir + "/ours"));
    EXPECT_EQ(run("diff -r " + quote(folder) + " " + quote(dir + "/ours")), 0);
}

// For names that are ASCII or well-formed UTF-8 the archive is byte for byte what the earlier
// flag rule wrote; for other names it differs in those entries' flags only.
TEST(ZipUtilsTest, ArchivesOfUtf8NamesAreWrittenAsBefore)
{
    std::vector<std::string> names = {
            "project.json",
            "resources/images/My photo \xc3\xa9t\xc3\xa9.png",
            "dossier \xc3\xa9t\xc3\xa9/logo.png",
            "\xe5\x86\x99\xe7\x9c\x9f/\xf0\x9f\x93\xb7.jpg",
            "\xc2\x80 \xdf\xbf \xe0\xa0\x80 \xef\xbf\xbf \xf0\x90\x80\x80 "
            "\xf4\x8f\xbf\xbf",
            "Tom's best & 100% #1.png",
    };
    std::mt19937 gen(41);
    for (int i = 0; i < 60; ++i)
        names.push_back(randomUtf8Name(gen, 1 + static_cast<int>(gen() % 24)) + ".png");
    const std::string dir = makeTempDir("same-bytes");
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string &name = names[i];
        // One archive per name, and one holding them all.
        writeFile(dir + "/one" + std::to_string(i) + "/" + name,
                  randomBytes(500 + i, static_cast<unsigned>(i)));
        writeFile(dir + "/all/" + std::to_string(i) + "/" + name,
                  randomBytes(500 + i, static_cast<unsigned>(i)));
        const std::string archive = dir + "/one" + std::to_string(i) + ".pwt";
        ASSERT_TRUE(zipFolder(archive, dir + "/one" + std::to_string(i)));
        const std::string data = readFile(archive);
        ASSERT_EQ(flagPlaces(data).size(), 1u) << name;
        EXPECT_EQ(withEarlierFlags(data), data) << name;
    }
    ASSERT_TRUE(zipFolder(dir + "/all.pwt", dir + "/all"));
    const std::string all = readFile(dir + "/all.pwt");
    ASSERT_EQ(flagPlaces(all).size(), names.size());
    EXPECT_EQ(withEarlierFlags(all), all);

    // Names that are not UTF-8 beside them: the only bytes that differ are their flags.
    writeFile(dir + "/all/caf\xe9.png", "legacy");
    writeFile(dir + "/all/\xe9t\xe9/surrogate \xed\xa0\x80.png", "legacy");
    ASSERT_TRUE(zipFolder(dir + "/mixed.pwt", dir + "/all"));
    const std::string mixed = readFile(dir + "/mixed.pwt");
    const std::string earlier = withEarlierFlags(mixed);
    ASSERT_EQ(earlier.size(), mixed.size());
    std::set<size_t> expected;
    for (const FlagPlaces &place : flagPlaces(mixed)) {
        if (!JsonHelper::isUtf8(place.name)) {
            expected.insert(place.local + 1);
            expected.insert(place.central + 1);
        }
    }
    EXPECT_EQ(expected.size(), 4u);
    std::set<size_t> differing;
    for (size_t at = 0; at < mixed.size(); ++at) {
        if (mixed[at] != earlier[at])
            differing.insert(at);
    }
    EXPECT_EQ(differing, expected);
}

// Entry names are read as UTF-8 with or without the UTF-8 flag: archives written before the
// flag was set unpack under the same names as archives that carry it.
TEST(ZipUtilsTest, UnpacksUtf8NamesWithAndWithoutTheFlag)
{
    const std::string dir = makeTempDir("legacy");
    const std::string photo = "images/My photo \xc3\xa9t\xc3\xa9.png";
    const std::string older = "images/vieux caf\xc3\xa9.png";
    craft(dir + "/mixed.zip",
          {{photo, "flagged"}, {older, "unflagged", "unflagged"}, {"plain.png", "plain"}});
    std::vector<int> flags;
    for (const Json::Value &info : inspectEntries(dir + "/mixed.zip"))
        flags.push_back(JsonHelper::getInt(info, "flags", -1) & 0x800);
    ASSERT_EQ(flags, (std::vector<int> {0x800, 0, 0}));

    ASSERT_TRUE(unzipFolder(dir + "/mixed.zip", dir + "/out"));
    EXPECT_EQ(readFile(dir + "/out/" + photo), "flagged");
    EXPECT_EQ(readFile(dir + "/out/" + older), "unflagged");
    EXPECT_EQ(readFile(dir + "/out/plain.png"), "plain");
    EXPECT_EQ(treeOf(dir + "/out"), (std::set<std::string> {"images/", photo, older, "plain.png"}));
}

TEST(ZipUtilsTest, EmptyFolderGivesAnEmptyArchiveThatUnpacksToTheDestination)
{
    const std::string dir = makeTempDir("empty");
    fs::create_directories(dir + "/src");
    ASSERT_TRUE(zipFolder(dir + "/e.pwt", dir + "/src"));
    EXPECT_TRUE(fs::file_size(dir + "/e.pwt") > 0);
    EXPECT_EQ(capture("/usr/bin/python3 " + quote(craftScript()) + " inspect "
                      + quote(dir + "/e.pwt")),
              "{\"comment\": \"\"}\n");

    craft(dir + "/crafted-empty.zip", {});
    EXPECT_TRUE(unzipFolder(dir + "/e.pwt", dir + "/out/a/b"));
    EXPECT_TRUE(fs::is_directory(dir + "/out/a/b"));
    EXPECT_TRUE(unzipFolder(dir + "/crafted-empty.zip", dir + "/out2"));
    EXPECT_TRUE(fs::is_directory(dir + "/out2"));
    EXPECT_FALSE(unzipFolder(dir + "/missing.zip", dir + "/out3"));
    writeFile(dir + "/junk.zip", "PK\x05\x06 not an archive at all");
    EXPECT_FALSE(unzipFolder(dir + "/junk.zip", dir + "/out4"));
}

TEST(ZipUtilsTest, RoundTripsAFolderByteForByte)
{
    const std::string dir = makeTempDir("round");
    const std::string folder = dir + "/src";
    // Sizes around the read and write chunk, in folders several levels deep.
    const size_t sizes[] = {0, 1, 8191, 8192, 8193, 100000, 262143, 262144, 262145, 3 << 20};
    unsigned seed = 7;
    for (size_t size : sizes) {
        ++seed;
        writeFile(folder + "/sub" + std::to_string(seed % 3) + "/d" + std::to_string(seed % 2)
                          + "/f" + std::to_string(size),
                  randomBytes(size, seed));
        writeFile(folder + "/sub" + std::to_string(seed % 3) + "/t" + std::to_string(size),
                  std::string(size, 'x'));
    }
    writeFile(folder + "/text with blanks.html", std::string(50000, 'a') + "\n<p>é</p>");
    ASSERT_TRUE(zipFolder(dir + "/r.pwt", folder));

    ASSERT_TRUE(unzipFolder(dir + "/r.pwt", dir + "/ours"));
    EXPECT_EQ(run("diff -r " + quote(folder) + " " + quote(dir + "/ours")), 0);
    // unzip reads what we wrote, and we read what zip wrote.
    ASSERT_EQ(run("unzip -q " + quote(dir + "/r.pwt") + " -d " + quote(dir + "/theirs")), 0);
    EXPECT_EQ(run("diff -r " + quote(folder) + " " + quote(dir + "/theirs")), 0);
    ASSERT_EQ(run("cd " + quote(folder) + " && zip -qr " + quote(dir + "/z.zip") + " ."), 0);
    ASSERT_TRUE(unzipFolder(dir + "/z.zip", dir + "/fromzip"));
    EXPECT_EQ(run("diff -r " + quote(folder) + " " + quote(dir + "/fromzip")), 0);
}

TEST(ZipUtilsTest, DamagedEntryEndsTheUnpackingAndLeavesNoPartOfItself)
{
    // Stored data is guarded by the check value alone; deflated data also by its stream.
    struct Case
    {
        const char *damage;
        const char *method;
    };
    const Case cases[] = {{"data", "stored"},  {"crc", "stored"},  {"size", "stored"},
                          {"data", "deflate"}, {"crc", "deflate"}, {"size", "deflate"}};
    std::mt19937 gen(5);
    std::string victim(600000, ' ');
    for (char &c : victim)
        c = static_cast<char>('a' + gen() % 26);
    for (const Case &c : cases) {
        const std::string label = std::string(c.damage) + "/" + c.method;
        const std::string dir = makeTempDir("damaged");
        Json::Value list(Json::arrayValue);
        for (const char *name : {"first.txt", "sub/victim.txt", "last.txt"}) {
            Json::Value entry(Json::arrayValue);
            entry.append(name);
            entry.append(std::string(name) == "sub/victim.txt" ? victim : std::string(name));
            entry.append(c.method);
            list.append(entry);
        }
        writeFile(dir + "/d.json", JsonHelper::WriteJsonToString(list));
        const std::string archive = dir + "/d.pwt";
        const std::string script = "/usr/bin/python3 " + quote(craftScript());
        ASSERT_EQ(run(script + " craft " + quote(archive) + " " + quote(dir + "/d.json")), 0);
        ASSERT_TRUE(unzipFolder(archive, dir + "/intact")) << label;
        EXPECT_EQ(readFile(dir + "/intact/sub/victim.txt"), victim) << label;
        ASSERT_EQ(run(script + " damage " + quote(archive) + " sub/victim.txt " + c.damage), 0);
        // The reference tool finds the same data damaged (a deflated entry's recorded size it
        // does not compare; it is checked here as a stored entry's is).
        if (std::string(c.damage) != "size") {
            EXPECT_NE(run("unzip -tqq " + quote(archive) + " >/dev/null 2>&1"), 0) << label;
        }

        writeFile(dir + "/out/sub/victim.txt", "an older copy");
        EXPECT_FALSE(unzipFolder(archive, dir + "/out")) << label;
        EXPECT_EQ(readFile(dir + "/out/first.txt"), "first.txt") << label;
        EXPECT_FALSE(fs::exists(dir + "/out/sub/victim.txt")) << label;
        EXPECT_FALSE(fs::exists(dir + "/out/last.txt")) << label;
    }
}

TEST(ZipUtilsTest, UnpackingOverwritesSameNamesAndKeepsOthers)
{
    const std::string dir = makeTempDir("over");
    craft(dir + "/a.zip",
          {{"keep/new.txt", "new"},
           {"same.txt", "fresh"},
           {"d/", ""},
           {"x/y/z/", ""},
           {"p/q/r.txt", "deep"}});
    writeFile(dir + "/out/same.txt", "stale and longer");
    writeFile(dir + "/out/other.txt", "other");
    ASSERT_TRUE(unzipFolder(dir + "/a.zip", dir + "/out"));
    EXPECT_EQ(readFile(dir + "/out/same.txt"), "fresh");
    EXPECT_EQ(readFile(dir + "/out/other.txt"), "other");
    EXPECT_EQ(readFile(dir + "/out/keep/new.txt"), "new");
    EXPECT_EQ(readFile(dir + "/out/p/q/r.txt"), "deep");
    EXPECT_TRUE(fs::is_directory(dir + "/out/d"));
    EXPECT_TRUE(fs::is_directory(dir + "/out/x/y/z"));
}

TEST(ZipUtilsTest, RefusesEntryNamesThatCouldLeaveTheDestination)
{
    // A 511-byte name (in components short enough for the file system) is accepted; 512
    // bytes is refused.
    auto longName = [](size_t length) {
        std::string name;
        while (name.size() + 101 < length)
            name += std::string(100, 'd') + "/";
        return name + std::string(length - name.size(), 'f');
    };
    ASSERT_EQ(longName(511).size(), 511u);
    struct Case
    {
        std::string name;
        bool accepted;
    };
    const Case cases[] = {
            {"../evil", false},     {"a/../../evil", false},
            {"a/..", false},        {"/abs", false},
            {"/", false},           {"a//b", false},
            {"ctl\x01name", false}, {"back\\..\\slash", false},
            {longName(512), false}, {longName(511), true},
            {"./fine.txt", true},   {"..fine", true},
    };
    for (const Case &c : cases) {
        const std::string dir = makeTempDir("hostile");
        craft(dir + "/h.zip", {{"first.txt", "1"}, {c.name, "evil"}});
        const std::string target = dir + "/box/target";
        EXPECT_EQ(unzipFolder(dir + "/h.zip", target), c.accepted) << c.name.substr(0, 40);
        // Nothing outside the target: beside it are only the archive and its recipe.
        for (const auto &entry : fs::recursive_directory_iterator(dir)) {
            const std::string rel = fs::relative(entry.path(), dir).string();
            EXPECT_TRUE(rel == "h.zip" || rel == "h.zip.json" || rel == "box"
                        || rel.rfind("box/target", 0) == 0)
                    << rel;
        }
        EXPECT_FALSE(fs::exists("/abs"));
    }
}

TEST(ZipUtilsTest, DoesNotWriteThroughLinksPlantedInTheDestination)
{
    const std::string dir = makeTempDir("links");
    fs::create_directories(dir + "/outside");
    fs::create_directories(dir + "/target");
    fs::create_directory_symlink(dir + "/outside", dir + "/target/out");
    fs::create_symlink(dir + "/outside/file.txt", dir + "/target/file.txt");
    for (const char *name : {"out/x.txt", "out/", "out/sub/", "out/sub/y.txt", "file.txt"}) {
        craft(dir + "/l.zip", {{name, "evil"}});
        EXPECT_FALSE(unzipFolder(dir + "/l.zip", dir + "/target")) << name;
        EXPECT_TRUE(fs::is_empty(dir + "/outside")) << name;
    }
}

TEST(ZipUtilsTest, FailedPackingKeepsTheExistingArchive)
{
    const std::string dir = makeTempDir("keep");
    const std::string folder = dir + "/src";
    writeFile(folder + "/a.txt", "a");
    ASSERT_TRUE(zipFolder(dir + "/p.pwt", folder));
    const std::string before = readFile(dir + "/p.pwt");
    fs::permissions(dir + "/p.pwt", fs::perms(0640));

    // A file that cannot be read ends the packing part-way.
    writeFile(folder + "/b.txt", "b");
    fs::create_symlink(dir + "/nowhere", folder + "/broken");
    EXPECT_FALSE(zipFolder(dir + "/p.pwt", folder));
    EXPECT_EQ(readFile(dir + "/p.pwt"), before);
    EXPECT_EQ(treeOf(dir).count("p.pwt"), 1u);
    for (const auto &entry : fs::directory_iterator(dir))
        EXPECT_TRUE(entry.path().filename() == "p.pwt" || entry.path().filename() == "src")
                << entry.path() << " left behind";

    // Once packing succeeds the archive is replaced and keeps its permissions.
    fs::remove(folder + "/broken");
    ASSERT_TRUE(zipFolder(dir + "/p.pwt", folder));
    EXPECT_EQ(zipinfoNames(dir + "/p.pwt"), (std::set<std::string> {"a.txt", "b.txt"}));
    EXPECT_EQ(fs::status(dir + "/p.pwt").permissions() & fs::perms::all, fs::perms(0640));

    EXPECT_FALSE(zipFolder(dir + "/no-such-folder/p.pwt", folder));
    EXPECT_FALSE(zipFolder(dir + "/q.pwt", dir + "/no-such-source"));
    EXPECT_FALSE(fs::exists(dir + "/q.pwt"));
}

TEST(ZipUtilsTest, PacksSourcesFromWhereTheyLieUnderTheirEntryNames)
{
    const std::string dir = makeTempDir("sources");
    writeFile(dir + "/staging/project.json", "{}\n");
    writeFile(dir + "/elsewhere/tree.json", "[]\n");
    writeFile(dir + "/work/img/a.png", randomBytes(5000, 2));
    writeFile(dir + "/work/b.png", randomBytes(100, 3));

    const std::string archive = dir + "/p.pwt";
    ASSERT_TRUE(ZipUtils().ZipSources(archive,
                                      {{dir + "/staging", ""},
                                       {dir + "/elsewhere/tree.json", "resources.json"},
                                       {dir + "/work", "resources/"}}));
    EXPECT_EQ(zipinfoNames(archive),
              (std::set<std::string> {"project.json", "resources.json", "resources/img/a.png",
                                      "resources/b.png"}));
    EXPECT_EQ(run("unzip -tq " + quote(archive) + " >/dev/null"), 0);
    EXPECT_EQ(capture("unzip -p " + quote(archive) + " resources.json"), "[]\n");
    EXPECT_EQ(capture("unzip -p " + quote(archive) + " resources/img/a.png"), randomBytes(5000, 2));
    // What the sources hold unpacks as the same tree.
    ASSERT_TRUE(unzipFolder(archive, dir + "/out"));
    EXPECT_EQ(treeOf(dir + "/out"),
              (std::set<std::string> {"project.json", "resources.json", "resources/",
                                      "resources/img/", "resources/img/a.png", "resources/b.png"}));
}

TEST(ZipUtilsTest, RefusedSourcesEndThePackingAndKeepTheExistingArchive)
{
    const std::string dir = makeTempDir("badsources");
    writeFile(dir + "/a.txt", "a");
    writeFile(dir + "/folder/a.txt", "b");
    const std::string archive = dir + "/p.pwt";
    ASSERT_TRUE(ZipUtils().ZipSources(archive, {{dir + "/a.txt", "a.txt"}}));
    const std::string before = readFile(archive);
    const std::vector<std::vector<ZipUtils::Source>> cases = {
            {{dir + "/a.txt", ""}},
            {{dir + "/a.txt", "../a.txt"}},
            {{dir + "/a.txt", "/a.txt"}},
            {{dir + "/a.txt", "x//a.txt"}},
            {{dir + "/folder", ".."}},
            {{dir + "/missing", "m.txt"}},
            {{dir + "/missing", ""}},
            {{dir + "/a.txt", "a.txt"}, {dir + "/folder", ""}},
            {{dir + "/folder", "f"}, {dir + "/a.txt", "f/a.txt"}},
    };
    for (const auto &sources : cases) {
        EXPECT_FALSE(ZipUtils().ZipSources(archive, sources)) << sources.back().second;
        EXPECT_EQ(readFile(archive), before) << sources.back().second;
    }
    for (const auto &entry : fs::directory_iterator(dir))
        EXPECT_NE(entry.path().filename().string().find(".tmp"), 0u) << entry.path();
}
