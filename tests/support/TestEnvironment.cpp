/*
 * Gives a test process a throwaway home folder, plus helpers for files, shell commands and a
 * Python child process. isolate() creates the folder and stores its path in g_home, which home(),
 * makeTempDir() and cleanUp() then read, so it must come first. cleanUp() runs at exit and empties
 * g_home again.
 */
#include "TestEnvironment.h"

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {
std::string g_home;
bool g_keep = false;
} // namespace

namespace TestEnvironment {

void isolate()
{
    if (!g_home.empty())
        return;
    // mkdtemp writes the chosen name over the X characters, so it needs a writable buffer.
    std::string pattern = (fs::temp_directory_path() / "pwtest-XXXXXX").string();
    char *made = mkdtemp(pattern.data());
    if (!made) {
        perror("mkdtemp");
        std::abort();
    }
    g_home = made;
    const char *subdirs[][2] = {{"XDG_CONFIG_HOME", ".config"},
                                {"XDG_DATA_HOME", ".local/share"},
                                {"XDG_CACHE_HOME", ".cache"},
                                {"XDG_RUNTIME_DIR", "run"}};
    setenv("HOME", g_home.c_str(), 1);
    for (auto &entry : subdirs) {
        fs::path p = fs::path(g_home) / entry[1];
        fs::create_directories(p);
        setenv(entry[0], p.c_str(), 1);
    }
    chmod((fs::path(g_home) / "run").c_str(), 0700);
    // Read once here: setting the variable later does not keep the folder.
    g_keep = getenv("PW_KEEP_TEST_HOME") != nullptr;
    std::atexit(cleanUp);
}

void cleanUp()
{
    if (g_home.empty() || g_keep)
        return;
    std::error_code ec;
    // Tests may leave read-only folders behind; make them writable before removing.
    for (auto it = fs::recursive_directory_iterator(g_home, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // Runs before the increment descends into the folder, which needs these rights. Links are
        // skipped because the permission change would follow them to their target.
        if (it->is_directory(ec) && !it->is_symlink(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(g_home, ec);
    g_home.clear();
}

std::string home()
{
    return g_home;
}

std::string makeTempDir(const std::string &prefix)
{
    // Relies on isolate() having set g_home; a failed mkdtemp gives an empty string.
    std::string pattern = g_home + "/" + prefix + "-XXXXXX";
    char *made = mkdtemp(pattern.data());
    return made ? std::string(made) : std::string();
}

std::string sourceDir()
{
    return PW_SOURCE_DIR;
}

std::string binaryDir()
{
    return PW_BINARY_DIR;
}

std::string shareDir()
{
    return PW_SHARE_DIR;
}

int run(const std::string &commandLine)
{
    int status = std::system(commandLine.c_str());
    if (status == -1)
        return -1;
    // An exit code of 3 returns 3; a shell killed by signal 9 returns 128 + 9 = 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string capture(const std::string &commandLine)
{
    std::string out;
    FILE *pipe = popen(commandLine.c_str(), "r");
    if (!pipe)
        return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0)
        out.append(buf, n);
    pclose(pipe);
    return out;
}

bool isLibraryLoaded(const char *fileName)
{
    // RTLD_NOLOAD finds only a library already loaded, but a hit still adds a reference, which
    // dlclose gives back.
    void *handle = dlopen(fileName, RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        dlclose(handle);
    return handle != nullptr;
}

std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void writeFile(const std::string &path, const std::string &content)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

std::vector<std::string> splitLines(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    // Empty lines are kept, but a final line break adds no extra entry.
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

bool startPeerScript(const std::string &script, const std::vector<std::string> &args, int &pid,
                     int &port)
{
    std::string path = sourceDir() + "/tests/peers/" + script;
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>("python3"));
    argv.push_back(const_cast<char *>(path.c_str()));
    for (const std::string &arg : args)
        argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        close(fds[0]);
        close(fds[1]);
        execv("/usr/bin/python3", argv.data());
        // _exit skips the atexit handlers, so a child that cannot start python3 does not delete
        // the parent's home through cleanUp().
        _exit(127);
    }
    // With the parent's write end closed, fgets sees end of file instead of blocking if the child
    // dies early or fork failed.
    close(fds[1]);
    FILE *out = fdopen(fds[0], "r");
    char line[128] = {0};
    bool ok = fgets(line, sizeof line, out) && sscanf(line, "PORT %d", &port) == 1;
    fclose(out);
    return ok;
}

} // namespace TestEnvironment
