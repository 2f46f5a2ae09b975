// The FTP-family commands, one job at a time, against a real pyftpdlib server on 127.0.0.1
// (with its scripted faults): what reaches the server, what lands on disk, the job's outcome.
#include "EngineTestSupport.h"
#include "FtpCurlInfo.h"
#include "FtpPeers.h"
#include "FtpWorkerMessages.h"
#include "MemoryClass.h"
#include "TestEnvironment.h"
#include "ftpWorkerCmdChmod.h"
#include "ftpWorkerCmdDele.h"
#include "ftpWorkerCmdGet.h"
#include "ftpWorkerCmdGetBuf.h"
#include "ftpWorkerCmdInfo.h"
#include "ftpWorkerCmdMkd.h"
#include "ftpWorkerCmdPut.h"
#include "ftpWorkerCmdPutBuf.h"
#include "ftpWorkerCmdRdir.h"
#include "ftpWorkerCmdRename.h"
#include "ftpWorkerCmdRmd.h"

#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Gives the UTF-8 bytes of the text, so expectations can compare it with byte literals such as
// "\xC3\xA9" whatever the locale is.
std::string Utf8(const wxString &text)
{
    return std::string(text.utf8_str());
}

// Decodes the bytes as UTF-8 explicitly; building a wxString straight from a char pointer would
// use the current locale and could garble the non-ASCII names below.
wxString W(const std::string &text)
{
    return wxString::FromUTF8(text.c_str());
}

// True for files and folders alike, since F_OK asks only whether the path resolves.
bool Exists(const std::string &path)
{
    return access(path.c_str(), F_OK) == 0;
}

// Matches the whole command line, so "DELE a" does not count as "DELE a.txt".
bool Sent(const std::vector<std::string> &commands, const std::string &line)
{
    return std::find(commands.begin(), commands.end(), line) != commands.end();
}

// Looks for a verb whatever its argument is. compare() clamps the length to the string, so a
// command shorter than the prefix is simply unequal.
bool SentPrefix(const std::vector<std::string> &commands, const std::string &prefix)
{
    for (const std::string &c : commands)
        if (c.compare(0, prefix.size(), prefix) == 0)
            return true;
    return false;
}

// gtest builds a new fixture object for each test, so the folders, the server and the connection
// holder are not shared between tests. Within one test all runs through Run() share the same
// holder. Members are destroyed in reverse order, so the holder goes before the server.
class ftpcontrols_Commands : public ::testing::Test
{
protected:
    // The tree is built here, but the server is started by each test, because the fault switches
    // differ. Later expectations rely on these contents: plain.txt has 6 bytes, and tree holds
    // three files and one subfolder.
    void SetUp() override
    {
        root = TestEnvironment::makeTempDir("ftproot");
        TestEnvironment::writeFile(root + "/plain.txt", "hello!");
        TestEnvironment::writeFile(root + "/a b \xC3\xA9.txt", "non-ascii");
        TestEnvironment::writeFile(root + "/.hidden", "h");
        TestEnvironment::writeFile(root + "/empty.txt", "");
        TestEnvironment::run("mkdir -p '" + root + "/sub' '" + root + "/tree/inner'");
        TestEnvironment::writeFile(root + "/tree/one.txt", "1");
        TestEnvironment::writeFile(root + "/tree/two.txt", "2");
        TestEnvironment::writeFile(root + "/tree/inner/three.txt", "3");
        local = TestEnvironment::makeTempDir("local");
    }

    // Returns void because ASSERT_TRUE leaves its function with a bare return. That return ends
    // this helper, not the calling test.
    void Start(const std::vector<std::string> &switches = {})
    {
        ASSERT_TRUE(peer.start(root, switches));
    }

    // Builds a job without running it. The tests add what the type needs: localPath is the local
    // file for uploads and downloads, the old name for a rename and the mode text for a chmod.
    // Options come as a plain integer so that flags can be combined with | and cast once here.
    std::unique_ptr<ftpWorkerMsg> Job(TaskType type, const std::string &name,
                                      const std::string &folder = "/",
                                      uint32_t options = FTPOPT_PASSIVE)
    {
        auto job = std::make_unique<ftpWorkerMsg>(7, nullptr, (FtpOptionFlags)options);
        job->taskType = type;
        job->protocol = PROT_FTP;
        job->setRemoteUrl(W(peer.url(folder)));
        job->remoteName = W(name);
        return job;
    }

    // One run as the worker makes it: Init, Exec, outcome, clean-up.
    template<class Command, class... Extra> bool Run(ftpWorkerMsg *job, Extra... extra)
    {
        // A new command object serves each run while the holder stays, so whatever lasts from one
        // job to the next lives in the holder. The extra arguments go to the command's
        // constructor, such as the recursion flag of ftpWorkerCmdRmd.
        Command cmd(&holder, extra...);
        return cmd.AutoExec(job, nullptr, nullptr, std::string());
    }

    // One run of the command that carries out a job of this type.
    bool RunByType(TaskType type, ftpWorkerMsg *job)
    {
        // Lets table-driven tests mix job types in one loop. The two folder removals share a
        // command class and differ only in the flag.
        switch (type) {
        case TT_RMD_RECURSIVE:
            return Run<ftpWorkerCmdRmd>(job, true);
        case TT_RMD:
            return Run<ftpWorkerCmdRmd>(job, false);
        case TT_DELE:
            return Run<ftpWorkerCmdDele>(job);
        case TT_CHMOD:
            return Run<ftpWorkerCmdChmod>(job);
        case TT_MKD:
            return Run<ftpWorkerCmdMkd>(job);
        case TT_INFO:
            return Run<ftpWorkerCmdInfo>(job);
        case TT_PUT:
            return Run<ftpWorkerCmdPut>(job);
        case TT_GET:
            return Run<ftpWorkerCmdGet>(job);
        case TT_RENAME:
            return Run<ftpWorkerCmdRename>(job);
        default:
            ADD_FAILURE() << "no command for job type " << type;
            // The callers expect false, so returning true makes an unmapped type fail at the call
            // as well as here.
            return true;
        }
    }

    std::string root;
    std::string local;
    FtpPeers::PyFtp peer;
    FtpCurlInfo holder {nullptr};
};
} // namespace

TEST_F(ftpcontrols_Commands, DeleteRenameChmodDoWhatTheyAskAndFailWithTheServerText)
{
    Start();
    auto dele = Job(TT_DELE, "plain.txt");
    EXPECT_TRUE(Run<ftpWorkerCmdDele>(dele.get()));
    EXPECT_EQ(dele->getState(), ST_DONE);
    EXPECT_FALSE(Exists(root + "/plain.txt"));

    auto missing = Job(TT_DELE, "absent.txt");
    EXPECT_FALSE(Run<ftpWorkerCmdDele>(missing.get()));
    EXPECT_EQ(missing->getState(), ST_FAILED);
    // rfind with position 0 tries only the start of the string, so this is a "starts with" check:
    // the server's code has to open the message.
    EXPECT_TRUE(Utf8(missing->result).rfind("[550]", 0) == 0) << Utf8(missing->result);

    // A name of spaces only counts as no name. The recorded commands are cleared first, otherwise
    // the two DELE lines sent above would satisfy the prefix search.
    auto blank = Job(TT_DELE, "   ");
    peer.clearCommands();
    EXPECT_FALSE(Run<ftpWorkerCmdDele>(blank.get()));
    EXPECT_EQ(blank->getState(), ST_FAILED);
    EXPECT_NE(Utf8(blank->result).find("Can't delete a file with no name"), std::string::npos);
    EXPECT_FALSE(SentPrefix(peer.commands(), "DELE"));

    // For a rename, remoteName is the new name and localPath the old one. The target lies in a
    // subfolder, and the server is expected to receive it as a full path from the root.
    auto rename = Job(TT_RENAME, "sub/moved \xC3\xA9.txt");
    rename->localPath = W("/a b \xC3\xA9.txt");
    EXPECT_TRUE(Run<ftpWorkerCmdRename>(rename.get())) << Utf8(rename->result);
    EXPECT_TRUE(Exists(root + "/sub/moved \xC3\xA9.txt"));
    EXPECT_TRUE(Sent(peer.commands(), "RNTO /sub/moved \xC3\xA9.txt"));

    // Here the old name does not exist, so the refusal concerns the source and the message again
    // starts with the server's code.
    auto badRename = Job(TT_RENAME, "x.txt");
    badRename->localPath = "absent.txt";
    EXPECT_FALSE(Run<ftpWorkerCmdRename>(badRename.get()));
    EXPECT_EQ(badRename->getState(), ST_FAILED);
    EXPECT_TRUE(Utf8(badRename->result).rfind("[550]", 0) == 0) << Utf8(badRename->result);

    TestEnvironment::writeFile(root + "/mode.txt", "m");
    auto chmod = Job(TT_CHMOD, "mode.txt");
    chmod->localPath = "600";
    EXPECT_TRUE(Run<ftpWorkerCmdChmod>(chmod.get()));
    struct stat info;
    ASSERT_EQ(stat((root + "/mode.txt").c_str(), &info), 0);
    // st_mode also holds the file type, so the mask keeps just the nine permission bits before
    // comparing with octal 600.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_TRUE(Sent(peer.commands(), "SITE CHMOD 600 mode.txt"));
}

TEST_F(ftpcontrols_Commands, UnsafeNamesAndModesNeverReachTheServer)
{
    // CR LF ends a command on an FTP control connection, so a name holding a line break would
    // reach the server as two commands. Each row puts a second command behind such a break, except
    // "7;7", which is just not an octal mode.
    Start();
    struct Row
    {
        TaskType type;
        const char *name;
        const char *local;
    };
    const Row rows[] = {
            {TT_DELE, "plain.txt\r\nRMD sub", ""},
            {TT_RENAME, "new.txt\nDELE plain.txt", "plain.txt"},
            {TT_RENAME, "new.txt", "plain.txt\r\nDELE plain.txt"},
            {TT_CHMOD, "plain.txt", "777\r\nDELE plain.txt"},
            {TT_CHMOD, "plain.txt", "7;7"},
            {TT_MKD, "x\r\nRMD sub", ""},
            {TT_RMD, "sub\nDELE plain.txt", ""},
    };
    for (const Row &row : rows) {
        // Cleared for each row, so a verb found afterwards belongs to this row's job.
        peer.clearCommands();
        auto job = Job(row.type, row.name);
        job->localPath = row.local;
        EXPECT_FALSE(RunByType(row.type, job.get())) << row.name << row.local;
        EXPECT_EQ(job->getState(), ST_FAILED) << row.name << row.local;
        EXPECT_FALSE(job->result.empty());
        std::vector<std::string> sent = peer.commands();
        // RNFR is enough to cover renames, because RNTO has to follow it. Other commands, such as
        // those of a login, are not checked here.
        for (const char *verb : {"DELE", "RMD", "MKD", "RNFR", "SITE"})
            EXPECT_FALSE(SentPrefix(sent, verb)) << verb << " for " << row.name << row.local;
    }
    // These are the targets of the embedded commands; had one been carried out, plain.txt or sub
    // would be gone.
    EXPECT_TRUE(Exists(root + "/plain.txt"));
    EXPECT_TRUE(Exists(root + "/sub"));
}

TEST_F(ftpcontrols_Commands, FoldersAreMadeOnceAndRemovedWithTheirContent)
{
    Start();
    auto mkd = Job(TT_MKD, "new d\xC3\xA9");
    EXPECT_TRUE(Run<ftpWorkerCmdMkd>(mkd.get()));
    EXPECT_EQ(mkd->getState(), ST_DONE);
    EXPECT_TRUE(Exists(root + "/new d\xC3\xA9"));

    // An existing folder is a success, not an error, and is recognised before MKD is sent. The
    // commands are cleared because the first job did send an MKD.
    auto again = Job(TT_MKD, "sub");
    peer.clearCommands();
    EXPECT_TRUE(Run<ftpWorkerCmdMkd>(again.get()));
    EXPECT_EQ(again->getState(), ST_DONE);
    EXPECT_EQ(again->conflict, 3);
    EXPECT_EQ(Utf8(again->result), "Remote directory \"sub\" already exists.");
    EXPECT_FALSE(SentPrefix(peer.commands(), "MKD"));

    // A missing parent is no existing folder.
    auto orphan = Job(TT_MKD, "nowhere/child");
    EXPECT_FALSE(Run<ftpWorkerCmdMkd>(orphan.get()));
    EXPECT_EQ(orphan->getState(), ST_FAILED);
    // The missing parent must not be created on the way to the child.
    EXPECT_FALSE(Exists(root + "/nowhere"));

    // Without the recursion flag a folder with content is left to the server to refuse, and
    // nothing inside it may have been deleted by then.
    auto full = Job(TT_RMD, "tree");
    EXPECT_FALSE(Run<ftpWorkerCmdRmd>(full.get(), false));
    EXPECT_EQ(full->getState(), ST_FAILED);
    EXPECT_TRUE(Utf8(full->result).rfind("[550]", 0) == 0) << Utf8(full->result);
    EXPECT_TRUE(Exists(root + "/tree/one.txt"));

    auto all = Job(TT_RMD_RECURSIVE, "tree");
    EXPECT_TRUE(Run<ftpWorkerCmdRmd>(all.get(), true)) << Utf8(all->result);
    EXPECT_EQ(all->getState(), ST_DONE);
    EXPECT_FALSE(Exists(root + "/tree"));
    // The figure matches a count of items, not bytes: one.txt, two.txt and inner/three.txt make 3,
    // the folders inner and tree make 5. Done equals total once the last folder is removed.
    EXPECT_EQ(all->totalSize.load(), 5.0);
    EXPECT_EQ(all->bytesDone.load(), 5.0);

    // A folder whose listing fails is not removed "empty".
    auto gone = Job(TT_RMD_RECURSIVE, "absent");
    EXPECT_FALSE(Run<ftpWorkerCmdRmd>(gone.get(), true));
    EXPECT_EQ(gone->getState(), ST_FAILED);
    EXPECT_NE(Utf8(gone->result).find("absent"), std::string::npos) << Utf8(gone->result);
    EXPECT_EQ(Utf8(gone->result).find("p@ss"), std::string::npos);
}

TEST_F(ftpcontrols_Commands, MkdRefusals)
{
    // Both replies carry code 550 and the folder does not exist beforehand, so the job must fail
    // in both rows, even where the server's wording claims that the directory exists.
    struct Row
    {
        const char *reply;
        const char *name;
        bool ok;
    };
    const Row rows[] = {
            {"Permission denied.", "fresh", false},
            {"Directory exists.", "fresh", false},
    };
    for (const Row &row : rows) {
        FtpPeers::PyFtp faulty;
        // The reply text is a start switch, so each row needs its own server, and with it a
        // separate connection holder below.
        ASSERT_TRUE(faulty.start(root, {"--mkd-550", row.reply}));
        auto job = std::make_unique<ftpWorkerMsg>(7, nullptr, (FtpOptionFlags)FTPOPT_PASSIVE);
        job->taskType = TT_MKD;
        job->setRemoteUrl(W(faulty.url("/")));
        job->remoteName = row.name;
        FtpCurlInfo own(nullptr);
        ftpWorkerCmdMkd cmd(&own);
        EXPECT_EQ(cmd.AutoExec(job.get(), nullptr, nullptr, std::string()), row.ok);
        // The server's text is quoted whole and a dot is added, so a reply that already ends in
        // one gives two: the first row yields Ftp response 550 on Create Directory "fresh"-
        // Permission denied..
        EXPECT_EQ(Utf8(job->result),
                  std::string("Ftp response 550 on Create Directory \"fresh\"- ") + row.reply
                          + ".");
    }
}

TEST_F(ftpcontrols_Commands, InfoAndListing)
{
    Start();
    auto info = Job(TT_INFO, "plain.txt");
    EXPECT_TRUE(Run<ftpWorkerCmdInfo>(info.get()));
    EXPECT_EQ(info->getState(), ST_DONE);
    {
        auto probe = Job(TT_INFO, "plain.txt");
        // GetInfo is called directly after Init, without Exec, so that its return value and output
        // arguments can be checked on the same command object.
        ftpWorkerCmdInfo cmd(&holder);
        ASSERT_TRUE(cmd.Init(probe.get(), nullptr, nullptr, std::string()));
        int64_t size = 0;
        wxDateTime time;
        EXPECT_EQ(cmd.GetInfo(true, &size, &time), 4);
        // "hello!" has 6 bytes. The size has to arrive both in the caller's variable and in the
        // job, just as the returned 4 is also stored in the job's conflict field.
        EXPECT_EQ(size, 6);
        EXPECT_EQ(probe->remoteSize, 6u);
        EXPECT_EQ(probe->conflict, 4);
        struct stat st;
        ASSERT_EQ(stat((root + "/plain.txt").c_str(), &st), 0);
        // Both sides are seconds since the epoch, so a time zone mistake in reading the server's
        // time would show up as a shift of whole hours or minutes.
        EXPECT_EQ(time.GetTicks(), st.st_mtime);
    }
    auto absent = Job(TT_INFO, "absent.txt");
    Run<ftpWorkerCmdInfo>(absent.get());
    EXPECT_EQ(absent->getState(), ST_FAILED);

    auto listing = Job(TT_RDIR, "");
    EXPECT_TRUE(Run<ftpWorkerCmdRdir>(listing.get()));
    EXPECT_NE(Utf8(listing->result).find("a b \xC3\xA9.txt"), std::string::npos);
    // The job was created with FTPOPT_PASSIVE alone, so this flag was set during the run itself.
    EXPECT_TRUE(listing->options.load() & FTPOPT_UTF8);

    auto hidden = Job(TT_RDIR, "", "/", FTPOPT_PASSIVE | FTPOPT_HIDDEN);
    peer.clearCommands();
    EXPECT_TRUE(Run<ftpWorkerCmdRdir>(hidden.get()));
    EXPECT_NE(Utf8(hidden->result).find(".hidden"), std::string::npos);
    // The hidden option has to change the command sent, not only the text that comes back.
    EXPECT_TRUE(Sent(peer.commands(), "LIST -a"));
}

TEST_F(ftpcontrols_Commands, InfoFallsBackToTheListingWhenSizeIsUnknown)
{
    Start({"--size-500"});
    auto probe = Job(TT_INFO, "plain.txt");
    ftpWorkerCmdInfo cmd(&holder);
    ASSERT_TRUE(cmd.Init(probe.get(), nullptr, nullptr, std::string()));
    // Both output pointers may be null; the size then comes back through the job alone. With SIZE
    // refused, the 6 has to be read from the LIST line for this one file.
    EXPECT_EQ(cmd.GetInfo(true, nullptr, nullptr), 4);
    EXPECT_EQ(probe->remoteSize, 6u);
    EXPECT_TRUE(Sent(peer.commands(), "LIST plain.txt"));
}

TEST_F(ftpcontrols_Commands, EmptyHiddenListingFromTnftpdGivesTheHint)
{
    Start({"--tnftpd"});
    auto copy = Job(TT_RDIR, "", "/", FTPOPT_PASSIVE | FTPOPT_HIDDEN);
    ftpWorkerCmdRdir cmd(&holder);
    ASSERT_TRUE(cmd.Init(copy.get(), nullptr, nullptr, std::string()));
    // Init and Exec are called separately instead of through AutoExec, because Result() is read
    // from the same command object afterwards.
    EXPECT_FALSE(cmd.Exec());
    EXPECT_EQ(cmd.Result(), -1);
    EXPECT_NE(Utf8(copy->result).find("Received an empty directory listing."), std::string::npos);
}

TEST_F(ftpcontrols_Commands, DownloadsToFilesAndMemoryWithResume)
{
    Start();
    // The alphabet repeats every 26 bytes, so a wrong resume offset usually shows in the content.
    // Offset 1000 falls on 'm' (1000 % 26 is 12), while data sent again from the start would begin
    // with 'a'.
    std::string big(200000, 'x');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = (char)('a' + i % 26);
    TestEnvironment::writeFile(root + "/big.bin", big);

    auto get = Job(TT_GET, "a b \xC3\xA9.txt");
    get->localPath = W(local + "/got.txt");
    EXPECT_TRUE(Run<ftpWorkerCmdGet>(get.get()));
    EXPECT_EQ(TestEnvironment::readFile(local + "/got.txt"), "non-ascii");

    // With no data arriving, the local file must still be created.
    auto empty = Job(TT_GET, "empty.txt");
    empty->localPath = W(local + "/empty.txt");
    EXPECT_TRUE(Run<ftpWorkerCmdGet>(empty.get()));
    EXPECT_TRUE(Exists(local + "/empty.txt"));

    auto missing = Job(TT_GET, "absent.txt");
    missing->localPath = W(local + "/absent.txt");
    EXPECT_FALSE(Run<ftpWorkerCmdGet>(missing.get()));
    EXPECT_EQ(missing->getState(), ST_FAILED);
    // A refused download must not leave an empty local file behind.
    EXPECT_FALSE(Exists(local + "/absent.txt"));

    // Append to what the local file holds (-1), and continue at a position.
    TestEnvironment::writeFile(local + "/append.bin", big.substr(0, 1000));
    auto append = Job(TT_GET, "big.bin");
    append->localPath = W(local + "/append.bin");
    append->resumePos = -1;
    peer.clearCommands();
    EXPECT_TRUE(Run<ftpWorkerCmdGet>(append.get()));
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing 200000 bytes, as EXPECT_EQ
    // would.
    EXPECT_TRUE(TestEnvironment::readFile(local + "/append.bin") == big);
    EXPECT_TRUE(Sent(peer.commands(), "REST 1000"));

    // The local file is 5007 bytes long, so this tells an explicit position from appending: data
    // has to continue at 5000 and overwrite the seven bytes of "garbage".
    TestEnvironment::writeFile(local + "/at.bin", big.substr(0, 5000) + "garbage");
    auto at = Job(TT_GET, "big.bin");
    at->localPath = W(local + "/at.bin");
    at->resumePos = 5000;
    EXPECT_TRUE(Run<ftpWorkerCmdGet>(at.get()));
    EXPECT_TRUE(TestEnvironment::readFile(local + "/at.bin") == big);

    auto text = Job(TT_GETBUF, "a b \xC3\xA9.txt");
    EXPECT_TRUE(Run<ftpWorkerCmdGetBuf>(text.get()));
    EXPECT_EQ(Utf8(text->result), "non-ascii");

    // With FTPOPT_KEEP_RAW the bytes stay in the job's memory block and are not decoded into
    // result.
    auto raw = Job(TT_GETBUF, "big.bin", "/", FTPOPT_PASSIVE | FTPOPT_KEEP_RAW);
    EXPECT_TRUE(Run<ftpWorkerCmdGetBuf>(raw.get()));
    EXPECT_TRUE(raw->result.empty());
    ASSERT_NE(raw->memory, nullptr);
    // The size is passed along, so the comparison does not depend on a terminating zero in the
    // buffer.
    EXPECT_EQ(std::string(raw->memory->buffer, raw->memory->size), big);
}

TEST_F(ftpcontrols_Commands, UploadsReplaceResumeAndSetTimes)
{
    Start();
    std::string body(100000, 'q');
    for (size_t i = 0; i < body.size(); ++i)
        body[i] = (char)('0' + i % 10);
    TestEnvironment::writeFile(local + "/src.bin", body);

    // An existing target is replaced: deleted first in plain mode.
    TestEnvironment::writeFile(root + "/sub/target.bin", "old content");
    auto put = Job(TT_PUT, "target.bin", "/sub/");
    put->localPath = W(local + "/src.bin");
    peer.clearCommands();
    EXPECT_TRUE(Run<ftpWorkerCmdPut>(put.get())) << Utf8(put->result);
    EXPECT_TRUE(TestEnvironment::readFile(root + "/sub/target.bin") == body);
    EXPECT_TRUE(Sent(peer.commands(), "DELE target.bin"));

    // A resumed upload appends after what arrived and never deletes it.
    TestEnvironment::writeFile(root + "/sub/part.bin", body.substr(0, 30000));
    // The first 30000 of 100000 bytes are on the server already. The file can equal the body only
    // if exactly the remaining 70000 are sent.
    auto resume = Job(TT_PUT, "part.bin", "/sub/");
    resume->localPath = W(local + "/src.bin");
    resume->resumePos = 30000;
    peer.clearCommands();
    EXPECT_TRUE(Run<ftpWorkerCmdPut>(resume.get())) << Utf8(resume->result);
    EXPECT_TRUE(TestEnvironment::readFile(root + "/sub/part.bin") == body);
    EXPECT_FALSE(SentPrefix(peer.commands(), "DELE"));
    EXPECT_TRUE(Sent(peer.commands(), "APPE part.bin"));

    // Remote time from the local file (MFMT after the upload).
    TestEnvironment::run("touch -d '2020-02-03 04:05:06 UTC' '" + local + "/src.bin'");
    auto timed = Job(TT_PUT, "timed.bin", "/", FTPOPT_PASSIVE | FTPOPT_SET_REMOTE_TIME);
    timed->localPath = W(local + "/src.bin");
    EXPECT_TRUE(Run<ftpWorkerCmdPut>(timed.get())) << Utf8(timed->result);
    struct stat info;
    ASSERT_EQ(stat((root + "/timed.bin").c_str(), &info), 0);
    // 2020-02-03 04:05:06 UTC in epoch seconds: 1577836800 for the start of 2020, plus 33 days
    // (2851200), plus 14706 for the time of day.
    EXPECT_EQ(info.st_mtime, 1580702706);

    auto unreadable = Job(TT_PUT, "none.bin");
    unreadable->localPath = W(local + "/does-not-exist");
    EXPECT_FALSE(Run<ftpWorkerCmdPut>(unreadable.get()));
    EXPECT_EQ(unreadable->getState(), ST_FAILED);
    // A local file that cannot be opened must not leave an empty file under the remote name.
    EXPECT_FALSE(Exists(root + "/none.bin"));

    auto buffer = Job(TT_PUTBUF, "text \xC3\xA9.txt");
    // The text to upload travels in the job's result field. The literal is split because 'e' is a
    // hexadecimal digit: joined, "\x9Fe" would be read as a single, too large escape.
    buffer->result = W("Gr\xC3\xBC\xC3\x9F"
                       "e\n");
    buffer->options |= FTPOPT_UTF8;
    EXPECT_TRUE(Run<ftpWorkerCmdPutBuf>(buffer.get()));
    EXPECT_EQ(TestEnvironment::readFile(root + "/text \xC3\xA9.txt"),
              "Gr\xC3\xBC\xC3\x9F"
              "e\n");
}

TEST_F(ftpcontrols_Commands, TemporaryNameUploadsNeverLoseTheTarget)
{
    struct Row
    {
        std::vector<std::string> switches;
        bool ok;
        const char *expected;
    };
    // No fault: the upload goes through the temporary name. Temporary name refused: the job still
    // succeeds under the real name. All stores refused: the job fails and the old content must
    // survive.
    const Row rows[] = {
            {{}, true, "new content"},
            {{"--refuse-temp-stor"}, true, "new content"},
            {{"--refuse-stor"}, false, "old content"},
    };
    TestEnvironment::writeFile(local + "/src.txt", "new content");
    for (const Row &row : rows) {
        // Written again for each row, because a successful row has replaced it.
        TestEnvironment::writeFile(root + "/keep.txt", "old content");
        FtpPeers::PyFtp server;
        ASSERT_TRUE(server.start(root, row.switches));
        FtpCurlInfo own(nullptr);
        // Temporary names are requested in two places, on the holder here and through
        // FTPOPT_TEMP_NAME on the job; the test sets both.
        own.m_tempNameUpload = true;
        auto job = std::make_unique<ftpWorkerMsg>(
                7, nullptr, (FtpOptionFlags)(FTPOPT_PASSIVE | FTPOPT_TEMP_NAME));
        job->taskType = TT_PUT;
        job->setRemoteUrl(W(server.url("/")));
        job->remoteName = "keep.txt";
        job->localPath = W(local + "/src.txt");
        ftpWorkerCmdPut cmd(&own);
        EXPECT_EQ(cmd.AutoExec(job.get(), nullptr, nullptr, std::string()), row.ok)
                << Utf8(job->result);
        EXPECT_EQ(TestEnvironment::readFile(root + "/keep.txt"), row.expected);
        // The temporary name is the target's name behind ".#bf#". It must be gone after success
        // and failure alike.
        EXPECT_FALSE(Exists(root + "/.#bf#keep.txt"));
        std::vector<std::string> sent = server.commands();
        if (row.switches.empty()) {
            EXPECT_TRUE(Sent(sent, "STOR .#bf#keep.txt"));
            EXPECT_TRUE(Sent(sent, "RNTO keep.txt"));
        }
        // Nothing deletes the target before a complete upload is there.
        auto stor = std::find_if(sent.begin(), sent.end(),
                                 [](const std::string &c) { return c.rfind("STOR", 0) == 0; });
        // The search covers only the commands before the first STOR, and returning its end means
        // no DELE was found there. Without a STOR, that end is the end of the list, so all
        // commands are searched.
        EXPECT_EQ(std::find(sent.begin(), stor, "DELE keep.txt"), stor);
    }
}

TEST_F(ftpcontrols_Commands, UnsupportedMfmtLeavesItsText)
{
    Start({"--mfmt-500"});
    TestEnvironment::writeFile(local + "/src.txt", "x");
    auto job = Job(TT_PUT, "m.txt", "/", FTPOPT_PASSIVE | FTPOPT_SET_REMOTE_TIME);
    job->localPath = W(local + "/src.txt");
    // With FTPOPT_SET_REMOTE_TIME set, a refused MFMT fails the whole job, and the message opens
    // with an explanation instead of a bracketed server code.
    EXPECT_FALSE(Run<ftpWorkerCmdPut>(job.get()));
    EXPECT_EQ(job->getState(), ST_FAILED);
    EXPECT_TRUE(Utf8(job->result).rfind("The MFMT command for setting a modification time", 0) == 0)
            << Utf8(job->result);
}

TEST_F(ftpcontrols_Commands, NamesThatLeaveTheirFolderAreRefusedBeforeAnythingIsSent)
{
    Start();
    TestEnvironment::writeFile(local + "/src.txt", "local");
    struct Row
    {
        TaskType type;
        const char *name;
        const char *local;
    };
    // For a rename either field can be the offending one, so both are tried. "a/../b.txt" is
    // refused although it would resolve inside the folder: a ".." part is enough.
    const Row rows[] = {
            {TT_RMD_RECURSIVE, "..", ""},
            {TT_RMD_RECURSIVE, "", ""},
            {TT_RMD_RECURSIVE, ".", ""},
            {TT_RMD, "..", ""},
            {TT_RMD, "../inner", ""},
            {TT_DELE, "..", ""},
            {TT_DELE, "../one.txt", ""},
            {TT_DELE, ".", ""},
            {TT_CHMOD, "..", "777"},
            {TT_CHMOD, "", "777"},
            {TT_CHMOD, "../one.txt", "777"},
            {TT_MKD, "..", ""},
            {TT_MKD, "", ""},
            {TT_MKD, ".", ""},
            {TT_INFO, "", ""},
            {TT_INFO, "../one.txt", ""},
            {TT_PUT, "", "src.txt"},
            {TT_PUT, "../x.txt", "src.txt"},
            {TT_PUT, "..", "src.txt"},
            {TT_GET, "..", "got"},
            {TT_GET, "", "got"},
            {TT_GET, "../one.txt", "got"},
            {TT_RENAME, "new.txt", ""},
            {TT_RENAME, "new.txt", ".."},
            {TT_RENAME, "new.txt", "../one.txt"},
            {TT_RENAME, "..", "three.txt"},
            {TT_RENAME, "../up.txt", "three.txt"},
            {TT_RENAME, "a/../b.txt", "three.txt"},
            {TT_RENAME, "", "three.txt"},
    };
    for (const Row &row : rows) {
        std::string what = std::to_string(row.type) + " [" + row.name + "] [" + row.local + "]";
        peer.clearCommands();
        // The jobs work in /tree/inner/, so "../one.txt" names a file that really exists. A name
        // that slipped through would do visible damage in the checks after the loop.
        auto job = Job(row.type, row.name, "/tree/inner/");
        job->localPath = row.local;
        // Uploads and downloads need a real local path, so that the remote name is what gets
        // refused. For the other types the text is a mode or an old name and is passed on
        // unchanged.
        if (row.type == TT_PUT || row.type == TT_GET)
            job->localPath = W(local + "/" + row.local);
        EXPECT_FALSE(RunByType(row.type, job.get())) << what;
        EXPECT_EQ(job->getState(), ST_FAILED) << what;
        EXPECT_FALSE(job->result.empty()) << what;
        std::string log;
        for (const std::string &c : peer.commands())
            log += c + " | ";
        // Stricter than a search for verbs: no command of any kind may be recorded, so the refusal
        // has to come before the server is spoken to. The joined log is there only to explain a
        // failure.
        EXPECT_TRUE(peer.commands().empty()) << what << ": " << log;
    }
    EXPECT_EQ(TestEnvironment::readFile(root + "/tree/one.txt"), "1");
    EXPECT_EQ(TestEnvironment::readFile(root + "/tree/inner/three.txt"), "3");
    // Where the upload named "../x.txt" would have landed.
    EXPECT_FALSE(Exists(root + "/tree/x.txt"));
    EXPECT_FALSE(Exists(local + "/got"));
}

TEST_F(ftpcontrols_Commands, MkdOfAnExistingFolderEndsDoneOnAOneConnectionServer)
{
    Start({"--one-connection"});
    // The job's connection is open already (as a worker's is after an earlier job).
    auto listing = Job(TT_RDIR, "");
    EXPECT_TRUE(Run<ftpWorkerCmdRdir>(listing.get()));
    // The check for an existing folder has to use the connection that the listing opened, as the
    // server allows no second one. The job below then shows that this connection can still create
    // a folder.
    auto again = Job(TT_MKD, "sub");
    EXPECT_TRUE(Run<ftpWorkerCmdMkd>(again.get())) << Utf8(again->result);
    EXPECT_EQ(again->getState(), ST_DONE);
    EXPECT_EQ(again->conflict, 3);
    EXPECT_FALSE(SentPrefix(peer.commands(), "MKD"));

    auto fresh = Job(TT_MKD, "fresh");
    EXPECT_TRUE(Run<ftpWorkerCmdMkd>(fresh.get())) << Utf8(fresh->result);
    EXPECT_EQ(fresh->getState(), ST_DONE);
    EXPECT_TRUE(Exists(root + "/fresh"));
}

TEST_F(ftpcontrols_Commands, FolderUploadOntoAnExistingFolderOnAOneConnectionServer)
{
    Start({"--one-connection"});
    TestEnvironment::run("mkdir -p '" + local + "/sub/deeper'");
    TestEnvironment::writeFile(local + "/sub/a.txt", "a");
    TestEnvironment::writeFile(local + "/sub/deeper/b.txt", "b");
    FtpWorkerEngine engine;
    // One thread keeps the engine to a single worker, in step with a server that accepts one
    // connection.
    engine.SetMaxThreadNumber(1);
    engine.SetThreadNumber(1, 1);
    JobRecorder recorder;
    // The worker's connection is open already from an earlier job.
    ftpWorkerMsg *listing = recorder.NewJob(engine, TT_RDIR, W(peer.url("/")), 1);
    listing->protocol = PROT_FTP;
    engine.AddJob(listing);
    ASSERT_TRUE(recorder.WaitFinal({listing->jobNumber}, 60));
    ftpWorkerMsg *up = recorder.NewJob(engine, TT_PUTFOLDER, W(peer.url("/")), 1);
    up->protocol = PROT_FTP;
    up->localPath = W(local + "/sub");
    up->remoteName = "sub";
    engine.AddJob(up);
    // Waits for the folder job only; its file jobs may still be queued or running, hence the
    // second wait below.
    ASSERT_TRUE(recorder.WaitFinal({up->jobNumber}, 60));
    EXPECT_EQ(recorder.Last(up->jobNumber), ST_DONE) << Utf8(up->result);
    // The listing, the folder job and its two file jobs.
    {
        std::unique_lock<std::mutex> lock(recorder.mutex);
        // The wait gives up the mutex while it sleeps, so worker threads can go on recording
        // states, and counts afresh after each wake-up. Its result is not used: after a timeout
        // the checks below report the unfinished jobs.
        recorder.changed.wait_for(lock, std::chrono::seconds(60), [&] {
            int final = 0;
            // A job may have an entry with no states yet, so emptiness is tested before back() is
            // called. Each true adds 1 to the count.
            for (auto &entry : recorder.states)
                final += !entry.second.empty() && IsFinalState(entry.second.back());
            return final >= 4;
        });
    }
    for (auto &entry : recorder.states) {
        ftpWorkerMsg *record = engine.GetMsgByNumber(entry.first);
        // The engine may return no record for a number, so the text is read only if there is one.
        EXPECT_EQ(entry.second.back(), ST_DONE)
                << (record ? Utf8(record->remoteName + ": " + record->result) : std::string());
    }
    // The existing folder was found on the worker's own connection: no MKD for it.
    EXPECT_FALSE(Sent(peer.commands(), "MKD sub"));
    EXPECT_EQ(TestEnvironment::readFile(root + "/sub/a.txt"), "a");
    EXPECT_EQ(TestEnvironment::readFile(root + "/sub/deeper/b.txt"), "b");
}

TEST_F(ftpcontrols_Commands, InfoSendsTypeSizeThenMdtmAndAMissingFileEndsWithTheRefusedSize)
{
    Start();
    auto info = Job(TT_INFO, "plain.txt");
    peer.clearCommands();
    EXPECT_TRUE(Run<ftpWorkerCmdInfo>(info.get()));
    EXPECT_EQ(info->getState(), ST_DONE);
    std::vector<std::string> sent = peer.commands();
    // Gives the index of a line, or the number of commands if it was not sent.
    auto at = [&](const std::string &line) {
        return std::find(sent.begin(), sent.end(), line) - sent.begin();
    };
    ASSERT_LT(at("MDTM plain.txt"), (long)sent.size());
    EXPECT_LT(at("TYPE I"), at("SIZE plain.txt"));
    EXPECT_LT(at("SIZE plain.txt"), at("MDTM plain.txt"));

    auto absent = Job(TT_INFO, "absent.txt");
    peer.clearCommands();
    Run<ftpWorkerCmdInfo>(absent.get());
    EXPECT_EQ(absent->getState(), ST_FAILED);
    // libcurl's code for a refused quote command. The refused SIZE ends the sequence, so MDTM must
    // not follow and the message is the one for this code.
    EXPECT_EQ(absent->errorCode.load(), CURLE_QUOTE_ERROR);
    EXPECT_TRUE(absent->result.StartsWith(FtpWorkerEngine::ErrorMessage(CURLE_QUOTE_ERROR)))
            << Utf8(absent->result);
    EXPECT_FALSE(Sent(peer.commands(), "MDTM absent.txt"));
}

TEST_F(ftpcontrols_Commands, RetryUnderTheRealNameStartsFromTheFirstByte)
{
    FtpPeers::PyFtp server;
    ASSERT_TRUE(server.start(root, {"--refuse-temp-stor"}));
    TestEnvironment::writeFile(root + "/keep.txt", "old content");
    // A partial temporary file from an earlier run: the job continues it.
    TestEnvironment::writeFile(root + "/.#bf#keep.txt", "new ");
    TestEnvironment::writeFile(local + "/src.txt", "new content");
    FtpCurlInfo own(nullptr);
    own.m_tempNameUpload = true;
    auto job = std::make_unique<ftpWorkerMsg>(7, nullptr,
                                              (FtpOptionFlags)(FTPOPT_PASSIVE | FTPOPT_TEMP_NAME));
    job->taskType = TT_PUT;
    job->transferType = TRANSFER_BINARY;
    job->setRemoteUrl(W(server.url("/")));
    job->remoteName = "keep.txt";
    job->localPath = W(local + "/src.txt");
    // -1 continues after what the remote file holds, here the 4 bytes "new " under the temporary
    // name.
    job->resumePos = -1;
    ftpWorkerCmdPut cmd(&own);
    EXPECT_TRUE(cmd.AutoExec(job.get(), nullptr, nullptr, std::string())) << Utf8(job->result);
    EXPECT_EQ(job->getState(), ST_DONE);
    // The offset belongs to the temporary file alone. Carried over to keep.txt, it would send just
    // "content", and appending that would give "old contentcontent". So the retry has to be a full
    // STOR, not an APPE.
    EXPECT_EQ(TestEnvironment::readFile(root + "/keep.txt"), "new content");
    EXPECT_TRUE(Sent(server.commands(), "STOR keep.txt"));
    EXPECT_FALSE(Sent(server.commands(), "APPE keep.txt"));
}
