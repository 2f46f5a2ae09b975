// Texts, encoders, formatters and small rules of the transfer engine.
#include "AutoTransferModeManager.h"
#include "CPostParametersList.h"
#include "FtpFileInfo.h"
#include "FtpWorkerEngine.h"
#include "FtpWorkerMessages.h"
#include "MemoryClass.h"
#include "TestEnvironment.h"
#include "TransferUrl.h"
#include "UploadBuffer.h"
#include "bfFormat.h"
#include "ftpWorkerCmdBase.h"
#include "ftpWorkerCmdBaseHttp.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

TEST(TransferTexts, ErrorMessagesFollowTheTable)
{
    EXPECT_EQ(FtpWorkerEngine::ErrorMessage(28),
              "Sorry, the action you are trying to complete has timed out. [28]");
    EXPECT_EQ(FtpWorkerEngine::ErrorMessage(4), " [4]");
    EXPECT_EQ(FtpWorkerEngine::ErrorMessage(0), "An unexpected error occurred: 0. [0]");
    EXPECT_EQ(FtpWorkerEngine::ErrorMessage(-1), "An unexpected error occurred: -1. [-1]");
    EXPECT_EQ(FtpWorkerEngine::ErrorMessage(70), "An unexpected error occurred: 70. [70]");
    EXPECT_EQ(FtpWorkerEngine::ErrorMessage(80), "An unexpected error occurred: 80. [80]");
    EXPECT_TRUE(FtpWorkerEngine::ErrorMessage(67).EndsWith("allows. [67]"));
    EXPECT_EQ(FtpWorkerEngine::GetProtocolStrForURL(PROT_FTPS_EXPLICIT_SSL), "ftp");
    EXPECT_EQ(FtpWorkerEngine::GetProtocolDescription((EFtpWorkerProtocols)8), "");
    EXPECT_EQ(FtpWorkerEngine::GetProtocolDescription(PROT_CLOUDBERTH), "Brightfen Cloudberth");
}

TEST(TransferTexts, BytesToString)
{
    struct Case
    {
        double bytes, seconds;
        const char *text;
    } cases[] = {{0, 0, "  0 B"},      {1022, 0, "1022 B"},
                 {1023, 0, "1.00 KB"}, {2048, 2, "1.00 KB"},
                 {2048, 1, "2.00 KB"}, {1023.0 * 1024 * 1024 * 1024 * 1024, 0, ""}};
    for (const Case &c : cases)
        EXPECT_EQ(bfFormat::bytesToString(c.bytes, c.seconds), c.text) << c.bytes;
}

TEST(JobRecord, DefaultsCopiesAndRemoteUrl)
{
    ftpWorkerMsg job(7, nullptr, FTPOPT_PASSIVE);
    EXPECT_EQ(job.getState(), ST_QUEUED);
    EXPECT_EQ(job.confirm.load(), CT_DEFAULT);
    EXPECT_EQ(job.serverId, -1);
    EXPECT_FALSE(job.remoteTime.IsValid());
    EXPECT_EQ(job.startTime.GetTicks(), 0);
    job.setRemoteUrl("");
    EXPECT_EQ(job.remoteUrl, "/");
    job.setRemoteUrl("ftp://h/a");
    EXPECT_EQ(job.remoteUrl, "ftp://h/a/");
    job.setRemoteUrl("ftp://h/a/");
    EXPECT_EQ(job.remoteUrl, "ftp://h/a/");
    job.proxy = "p";
    job.result = "r";
    job.memory = new MemoryClass(&job);
    ftpWorkerMsg copy(&job);
    EXPECT_EQ(copy.jobNumber, 7u);
    EXPECT_TRUE(copy.proxy.empty());
    EXPECT_TRUE(copy.result.empty());
    EXPECT_EQ(copy.memory, nullptr);
    job.setRemoteUrl("ftp://u:p@h:21/x/y/");
    EXPECT_EQ(job.getTargetPath(false), "ftp://h/x/y");
}

TEST(JobRecord, WorkerWritesNeverReplacePauseOrCancel)
{
    ftpWorkerMsg job(1, nullptr, 0);
    EXPECT_FALSE(job.updateState(ST_PROGRESS)) << "progress only after started";
    EXPECT_TRUE(job.updateState(ST_STARTED));
    EXPECT_TRUE(job.updateState(ST_PROGRESS));
    job.setState(ST_PAUSED);
    EXPECT_FALSE(job.updateState(ST_PROGRESS));
    EXPECT_FALSE(job.updateState(ST_DONE));
    EXPECT_EQ(job.getState(), ST_PAUSED);
    job.setState(ST_CANCELLED);
    EXPECT_FALSE(job.updateState(ST_FAILED));
    EXPECT_EQ(job.getState(), ST_CANCELLED);
}

TEST(JobRecord, MemoryBufferAndLinks)
{
    ftpWorkerMsg job(1, nullptr, 0);
    MemoryClass memory(&job);
    wxString text = "x";
    memory.GetBuffer(&text);
    EXPECT_TRUE(text.empty());
    EXPECT_FALSE(job.options.load() & FTPOPT_UTF8);
    memory.myAlloc(1);
    memory.buffer[0] = 0;
    memory.GetBuffer(&text);
    EXPECT_TRUE(job.options.load() & FTPOPT_UTF8);
    // Every byte counts, NUL included: UTF-8 text, else one Latin-1 character per byte.
    struct Case
    {
        std::string bytes;
        bool utf8;
    };
    const Case cases[] = {{std::string("a\0b\0", 4), true},
                          {std::string("\0\xC3\xA9\0", 4), true},
                          {std::string("\xFF\0x", 3), false},
                          {std::string("\0\0\x80", 3), false}};
    for (const Case &c : cases) {
        job.options = 0;
        MemoryClass bytes(&job);
        bytes.myAlloc(c.bytes.size() + 1);
        std::memcpy(bytes.buffer, c.bytes.data(), c.bytes.size());
        bytes.size = c.bytes.size();
        bytes.GetBuffer(&text);
        const wxScopedCharBuffer back = c.utf8 ? text.utf8_str() : text.mb_str(wxConvISO8859_1);
        EXPECT_EQ(std::string(back.data(), back.length()), c.bytes);
        EXPECT_EQ((job.options.load() & FTPOPT_UTF8) != 0, c.utf8);
        EXPECT_EQ(bytes.buffer, nullptr);
        EXPECT_EQ(bytes.size, 0u);
    }
    FtpFileInfo link;
    link.SetPerms("lrwxrwxrwx");
    EXPECT_TRUE(link.isDir && link.isLink);
    int up = -1;
    wxString target;
    link.name = "a -> /usr/lib/";
    EXPECT_FALSE(link.GetLink(up, target));
    link.name = "a -> ./b";
    EXPECT_TRUE(link.GetLink(up, target));
    EXPECT_EQ(target, "b");
    link.name = "a -> ../../x";
    EXPECT_TRUE(link.GetLink(up, target));
    EXPECT_EQ(target, "x");
    EXPECT_EQ(up, 2);
}

// The text of a body as the conversion through wxString made it: the bytes as strict UTF-8
// when they are that (an empty body counts as UTF-8), else one Latin-1 character per byte.
struct BodyText
{
    wxString text;
    bool utf8;
};

BodyText TextAsWxStringMadeIt(const std::string &bytes)
{
    wxString text = wxString::FromUTF8(bytes.data(), bytes.size());
    const bool utf8 = !text.empty() || bytes.empty();
    if (!utf8)
        text = wxString(bytes.data(), wxConvISO8859_1, bytes.size());
    return {text, utf8};
}

BodyText TextOfBody(const std::string &bytes)
{
    ftpWorkerMsg job(1, nullptr, 0);
    MemoryClass memory(&job);
    memory.myAlloc(bytes.size() + 1);
    std::memcpy(memory.buffer, bytes.data(), bytes.size());
    memory.size = bytes.size();
    memory.buffer[memory.size] = 0;
    wxString text = "left over";
    memory.GetBuffer(&text);
    EXPECT_EQ(memory.buffer, nullptr);
    return {text, (job.options.load() & FTPOPT_UTF8) != 0};
}

TEST(JobRecord, BodyTextIsTheSameAsWxStringsConversion)
{
    std::vector<std::string> bodies = {
            "",
            std::string("\0", 1),
            "plain text",
            std::string("a\0b\0", 4),
            "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", // 2, 3 and 4 byte characters
            "\xC3",
            "ab\xE2\x82",
            "\xF0\x9F\x98", // cut short at the end
            "\x80",
            "x\xBFy",
            "\xC0\x80",
            "\xC1\xBF",
            "\xE0\x80\x80", // stray, overlong
            "\xED\xA0\x80",
            "\xED\xBF\xBF", // surrogates
            "\xF4\x8F\xBF\xBF",
            "\xF4\x90\x80\x80",
            "\xF5\x80\x80\x80",
            "\xFF",
            "\xFE\xFF",
            "abcdefg\xC3\xA9", // across the steps of eight bytes
            "abcdefgh\xFF",
            "abcdefghijklmno\xE2\x82"};
    std::string everyByte;
    for (int c = 0; c < 256; ++c)
        everyByte += (char)c;
    bodies.push_back(everyByte);
    // Every two-byte sequence, and every lead byte with every second byte of three and four.
    for (int lead = 0x80; lead < 0x100; ++lead)
        for (int next = 0; next < 0x100; ++next) {
            bodies.push_back({(char)lead, (char)next});
            bodies.push_back({(char)lead, (char)next, '\x80'});
            bodies.push_back({(char)lead, (char)next, '\xBF', '\x80'});
        }
    // Large bodies (beyond the size where huge pages are asked for): valid UTF-8, and the
    // same with one invalid byte at the very end.
    std::string large;
    while (large.size() < 12u * 1024 * 1024)
        large += "Newsletter caf\xC3\xA9 \xE2\x82\xAC\xF0\x9F\x98\x80 text\n";
    bodies.push_back(large);
    bodies.push_back(large + "\xFF");
    for (const std::string &bytes : bodies) {
        const BodyText expected = TextAsWxStringMadeIt(bytes);
        const BodyText got = TextOfBody(bytes);
        ASSERT_EQ(got.utf8, expected.utf8) << bytes.size() << " bytes";
        ASSERT_EQ(got.text.length(), expected.text.length()) << bytes.size() << " bytes";
        ASSERT_TRUE(got.text == expected.text) << bytes.size() << " bytes";
    }
}

TEST(TransferUrls, CredentialsAreSplitMaskedAndEncoded)
{
    EXPECT_EQ(TransferUrl::EncodeCredential("u@x:y"), "u%40x%3Ay");
    EXPECT_EQ(TransferUrl::EncodeCredential("50%"), "50%25");
    wxString user, password, bare;
    ASSERT_TRUE(TransferUrl::SplitCredentials("https://u%40x:p%40ss%3Aw%2Frd@host:8080/a@b/c",
                                              &user, &password, &bare));
    EXPECT_EQ(user, "u@x");
    EXPECT_EQ(password, "p@ss:w/rd");
    EXPECT_EQ(bare, "https://host:8080/a@b/c");
    EXPECT_EQ(TransferUrl::ForDisplay("ftp://a:b@h/x"), "ftp://h/x");
    EXPECT_EQ(TransferUrl::MaskEffective("ftp://a:b@h/x"), "ftp://***:***@h/x");
    EXPECT_EQ(TransferUrl::MaskEffective("ftp://h/x"), "ftp://h/x");
    EXPECT_EQ(ftpWorkerCmdBase::UrlEncodePath(""), "");
    EXPECT_EQ(ftpWorkerCmdBase::UrlEncodePath("a b-c/d.e_f~"), "a%20b%2Dc/d.e_f~");
    EXPECT_EQ(ftpWorkerCmdBase::UrlEncodePath(wxString::FromUTF8("\xE4\xB8\xAD")), "%E4%B8%AD");
    EXPECT_EQ(ftpWorkerCmdBase::UrlEncodePath("a\nb"), "a%0Ab");
    EXPECT_EQ(ftpWorkerCmdBase::BuildUrl("http://h:81/my%20dir/a b?x=1 2#frag"),
              "http://h:81/my%20dir/a%20b?x=1 2");
    EXPECT_EQ(ftpWorkerCmdBase::BuildUrl("ftp://u:p@h/x/"), "ftp://u:p@h/x/");
}

TEST(TransferModes, PatternsDecideAsciiOrBinary)
{
    CAutoTransferModeManager *manager = CAutoTransferModeManager::GetInstance();
    CAutoTransferModeManager::ReleaseInstance();
    EXPECT_EQ(manager->GetTransferMode("notes.txt", false), TRANSFER_BINARY);
    struct Case
    {
        const char *entry, *file;
        ETransferType mode;
    } cases[] = {{"*.txt", "README.TXT", TRANSFER_ASCII},
                 {"*.TXT", "readme.txt", TRANSFER_ASCII},
                 {"*.html;*.htm", "index.htm", TRANSFER_ASCII},
                 {"readme.*", "README.md", TRANSFER_ASCII},
                 {"readme.*", "readme", TRANSFER_BINARY},
                 {".*", "makefile", TRANSFER_ASCII},
                 {".*", "a.txt", TRANSFER_BINARY},
                 {"*.gz", "archive.tar.gz", TRANSFER_ASCII},
                 {"archive.*", "archive.tar.gz", TRANSFER_BINARY},
                 {"archive.tar.*", "archive.tar.gz", TRANSFER_ASCII},
                 {"*", "a.txt", TRANSFER_BINARY},
                 {"*.*", "a.txt", TRANSFER_ASCII}};
    for (const Case &c : cases) {
        manager->Init({c.entry});
        EXPECT_EQ(manager->GetTransferMode(c.file, false), c.mode) << c.entry << " " << c.file;
    }
    manager->Init({});
    std::string dir = TestEnvironment::makeTempDir("mode");
    std::string text(400, 'a');
    for (int i = 0; i < 120; ++i)
        text[i] = (char)0x7F;
    TestEnvironment::writeFile(dir + "/t", text);
    EXPECT_EQ(manager->GetTransferMode(wxString::FromUTF8(dir + "/t"), true), TRANSFER_ASCII);
    text[120] = (char)0x7F;
    TestEnvironment::writeFile(dir + "/t", text);
    EXPECT_EQ(manager->GetTransferMode(wxString::FromUTF8(dir + "/t"), true), TRANSFER_BINARY);
    TestEnvironment::writeFile(dir + "/f", std::string("ab\fcd"));
    EXPECT_EQ(manager->GetTransferMode(wxString::FromUTF8(dir + "/f"), true), TRANSFER_BINARY);
    CAutoTransferModeManager::ReleaseInstance();
}

TEST(PostForms, FieldsValuesAndHeaders)
{
    CPostParametersList list;
    list.AddParameter(CPostParameter("b", wxString("x y  ")));
    list.AddParameter("B", std::string("v\r\n\t "));
    list.AddParameter(CPostParameter("b", wxString("z")));
    ASSERT_EQ(list.Fields().size(), 2u);
    EXPECT_EQ(list.Fields().at("b").GetBytes(), "z");
    EXPECT_EQ(list.Fields().at("B").GetBytes(), "v\r");

    std::map<std::string, std::string> headers;
    auto feed = [&](const std::string &line) {
        std::string copy = line;
        ftpWorkerCmdBaseHttp::WriteHttpHeaderCallback(&copy[0], 1, copy.size(), &headers);
    };
    feed("HTTP/1.1 200 OK\r\n");
    feed("\r\n");
    feed("Content-Type: text/html\r\n");
    feed("content-disposition:\tAttachment; filename=\"a.txt\"\r\n");
    feed("X-A: 1\r\n");
    feed("X-A: 2\r\n");
    EXPECT_EQ(headers.size(), 3u);
    EXPECT_EQ(headers["Content-Type"], "text/html");
    EXPECT_EQ(headers["X-A"], "2");
    EXPECT_TRUE(ftpWorkerCmdBaseHttp::IsAttachment(headers["content-disposition"]));

    ftpWorkerMsg job(1, nullptr, FTPOPT_UTF8);
    UploadBuffer upload;
    EXPECT_TRUE(upload.setBuffer("", &job));
    EXPECT_EQ(upload.left, 0u);
    // The whole text, NUL included, with or without the UTF-8 option.
    for (uint32_t options : {0u, (uint32_t)FTPOPT_UTF8}) {
        job.options = options;
        EXPECT_TRUE(upload.setBuffer(wxString("ab\0c\r\n", 6), &job));
        EXPECT_EQ(upload.bytes, std::string("ab\0c\r\n", 6));
        EXPECT_EQ(upload.left, 6u);
    }
}

TEST(ReplyParsing, StrnstrAndHeaderMap)
{
    EXPECT_EQ(mStrnstr("PWD", "PWD x", 5), 0);
    EXPECT_EQ(mStrnstr("PWD", "xPWD", 4), 1);
    EXPECT_EQ(mStrnstr("PWD", "PPWD", 4), -1);
    EXPECT_EQ(mStrnstr("PWD", "abc", 0), -3);
    EXPECT_EQ(mStrnstr("", "abc", 3), -2);
    std::map<int, wxString> replies;
    std::string lines[] = {"150 ok\r\n", "425 no\r\n", "550 gone\r\n",
                           "\r\n",       "220 a\r\n",  "220 b\r\n"};
    for (std::string &line : lines)
        ftpWorkerCmdBase::WriteHeaderCallback(&line[0], 1, line.size(), &replies);
    EXPECT_EQ(replies.size(), 4u);
    EXPECT_EQ(replies[220], "a\r\nb\r\n");
}
