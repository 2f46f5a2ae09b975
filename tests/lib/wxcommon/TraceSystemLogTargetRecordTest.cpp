#include "TraceSystemLogTarget.h"
#include "WxTestSupport.h"

#include <wx/log.h>

using namespace WxTest;

// The target's own line on standard error beside the record in the previous target. (The
// writer thread it starts is exercised under ThreadSanitizer in the threaded tests.)
TEST(TraceSystemLogTargetTest, RecordsReachThePreviousTargetAndStandardError)
{
    const std::string path = TestEnvironment::makeTempDir("target") + "/file.txt";
    FILE *fp = fopen(path.c_str(), "w");
    wxLogStderr *file = new wxLogStderr(fp);
    wxLog::SetActiveTarget(file);
    StderrCapture err;
    auto *target = new CTraceSystemLogTarget();
    EXPECT_EQ(target, wxLog::GetActiveTarget());
    wxLogWarning("%s", "50% of %s");
    wxLogMessage("%s", "");
    target->DoLog(42, "own kind", 0);
    delete target;
    EXPECT_EQ(file, wxLog::GetActiveTarget());
    const std::string errText = err.text();
    err.restore();
    EXPECT_TRUE(std::regex_search(errText, std::regex("(^|\n) 2: [^\n]+: 50% of %s\n\n")))
            << errText;
    EXPECT_TRUE(std::regex_search(errText, std::regex("\n 3: [^\n]+: \n\n"))) << errText;
    EXPECT_TRUE(std::regex_search(errText, std::regex("\n42: [^\n]+: own kind\n\n"))) << errText;
    wxLog::SetActiveTarget(nullptr);
    delete file;
    fclose(fp);
    const std::vector<std::string> got = logLines(path);
    EXPECT_TRUE(contains(got, "Warning: 50% of %s"));
    EXPECT_FALSE(contains(got, "own kind"));
}
