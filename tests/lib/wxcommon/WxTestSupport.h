#pragma once

// Shared fixtures of the trace library's tests: the wxWidgets base library, standard error
// captured into a file, log files read back without wxWidgets' time stamps, and host hooks
// that record what the trace system asks of its host.

#include "TraceHostHooks.h"
#include "TraceSystem.h"

#include "TestEnvironment.h"

#include <gtest/gtest.h>
#include <wx/datetime.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/thread.h>
#include <wx/utils.h>

#include <fcntl.h>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace WxTest {

// wxWidgets initialised once per test process, on the main thread.
class WxEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        ASSERT_TRUE(wxInitialize());
        // wxWidgets creates some of its internal locks on first use (logging, time formatting,
        // timed waits). Using them once on the main thread before any test thread exists keeps
        // ThreadSanitizer, which cannot see into the uninstrumented library, from reporting
        // that lazy creation.
        FILE *sink = fopen("/dev/null", "w");
        wxLogStderr *warmUp = new wxLogStderr(sink);
        wxLog *previous = wxLog::SetActiveTarget(warmUp);
        wxLogMessage("warm-up");
        wxDateTime::Now().Format("%c");
        wxSemaphore pause;
        pause.WaitTimeout(1);
        wxLog::SetActiveTarget(previous);
        delete warmUp;
        fclose(sink);
    }
    void TearDown() override
    {
        TraceSystem::ReleaseInstance();
        wxUninitialize();
    }
};

// Registered once per test program, whichever of its files include this header.
inline ::testing::Environment *const g_wxEnvironment =
        ::testing::AddGlobalTestEnvironment(new WxEnvironment);

// The lines of a log file with the "HH:MM:SS: " stamp of wxWidgets' stream target removed.
inline std::vector<std::string> logLines(const std::string &path)
{
    static const std::regex stamp("^\\d\\d:\\d\\d:\\d\\d: ");
    std::vector<std::string> lines;
    for (const std::string &line : TestEnvironment::splitLines(TestEnvironment::readFile(path)))
        lines.push_back(
                std::regex_replace(line, stamp, "", std::regex_constants::format_first_only));
    return lines;
}

inline bool contains(const std::vector<std::string> &lines, const std::string &line)
{
    for (const std::string &l : lines)
        if (l == line)
            return true;
    return false;
}

// Standard error redirected into a file for the capture's lifetime.
class StderrCapture
{
public:
    StderrCapture()
        : m_path(TestEnvironment::makeTempDir("stderr") + "/stderr.txt")
    {
        fflush(stderr);
        m_saved = dup(2);
        const int fd = open(m_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 2);
        close(fd);
    }
    ~StderrCapture() { restore(); }
    std::string text()
    {
        fflush(stderr);
        return TestEnvironment::readFile(m_path);
    }
    void restore()
    {
        if (m_saved < 0)
            return;
        fflush(stderr);
        dup2(m_saved, 2);
        close(m_saved);
        m_saved = -1;
    }

private:
    std::string m_path;
    int m_saved = -1;
};

// Host hooks with a fixed display and key state that record boxes and log-window calls.
class RecordingHooks : public TraceHostHooks
{
public:
    RecordingHooks() { TraceHostHooks::Install(this); }
    ~RecordingHooks() override { TraceHostHooks::Install(nullptr); }

    bool IsKeyDown(int key) override
    {
        return (key == KeyShift && shift) || (key == KeyAlt && alt)
                || (key == KeyControl && control);
    }
    void GetDisplaySize(int &w, int &h) override
    {
        w = width;
        h = height;
    }
    int GetDisplayDepth() override { return depth; }
    void ShowMessageBox(const wxString &text, const wxString &caption, long style) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        boxes.push_back(caption.utf8_string() + "|" + text.utf8_string());
        boxStyles.push_back(style);
    }
    void BuildLogWindow(const wxString &title, int x, int y, int w, int h) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        windows.push_back(title.utf8_string() + " " + std::to_string(x) + "," + std::to_string(y)
                          + " " + std::to_string(w) + "x" + std::to_string(h));
    }
    void AppendLogWindowText(const wxString &text) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        appended.push_back(text.utf8_string());
    }

    bool shift = false, alt = false, control = false;
    int width = 1920, height = 1080, depth = 24;
    std::mutex mutex;
    std::vector<std::string> boxes;
    std::vector<long> boxStyles;
    std::vector<std::string> windows;
    std::vector<std::string> appended;
};

} // namespace WxTest
