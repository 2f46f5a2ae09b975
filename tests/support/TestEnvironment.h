#pragma once

#include <string>
#include <vector>

namespace TestEnvironment {

// Points HOME, XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME and XDG_RUNTIME_DIR at a fresh
// temporary folder, so that tests never touch a real user's files. Called by the test mains
// before anything else runs.
void isolate();

// The temporary HOME of this process.
std::string home();

// A new, empty folder inside the temporary HOME.
std::string makeTempDir(const std::string &prefix = "t");

// Removes the temporary HOME; registered with atexit by isolate().
void cleanUp();

// Source tree, build tree and the built resources folder.
std::string sourceDir();
std::string binaryDir();
std::string shareDir();

// Runs a shell command line written by the test itself; returns its exit status.
int run(const std::string &commandLine);

// Runs a command line and returns what it printed on standard output.
std::string capture(const std::string &commandLine);

std::string readFile(const std::string &path);
void writeFile(const std::string &path, const std::string &content);

// Whether the shared library fileName (its file name, as it was opened) is loaded in this
// process; never loads it.
bool isLibraryLoaded(const char *fileName);

// The lines of text, without their line breaks.
std::vector<std::string> splitLines(const std::string &text);

// Starts python3 on a peer script of tests/peers with the given arguments, and reads the
// "PORT n" line it prints once it listens. Sets pid to the child (when it could fork) and port;
// false when the peer did not report its port.
bool startPeerScript(const std::string &script, const std::vector<std::string> &args, int &pid,
                     int &port);

} // namespace TestEnvironment
