// wxWidgets base and the tracing system, set up once per test process as the application's
// logger does before any job runs.
#include "EngineTestSupport.h"
#include "TestEnvironment.h"
#include "TraceSystem.h"

#include <gtest/gtest.h>
#include <wx/init.h>
#include <wx/log.h>

namespace {
class WxEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        wxInitialize();
        wxLog::EnableLogging(true);
        std::string log = TestEnvironment::makeTempDir("log") + "/pwtlog.txt";
        TraceSystem::GetInstance()->Init(false, nullptr, "Postwright", wxString::FromUTF8(log),
                                         true, true, false, false);
        TraceSystem::GetInstance()->SetVerboseMode(true);
        LogCapture::Install();
    }
    void TearDown() override
    {
        TraceSystem::ReleaseInstance();
        wxUninitialize();
    }
};

::testing::Environment *const g_env = ::testing::AddGlobalTestEnvironment(new WxEnvironment);
} // namespace
