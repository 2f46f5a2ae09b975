#include "GuiTestSupport.h"

#include "TestEnvironment.h"

#include <QTest>

namespace GuiTestSupport {

::testing::AssertionResult copyEditorPage(const std::string &work)
{
    const int status = TestEnvironment::run("cp -r '" + TestEnvironment::shareDir() + "/editor' '"
                                            + work + "/editor'");
    if (status == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "copying the editor page exited with " << status;
}

bool waitFor(const std::function<bool()> &done)
{
    for (int i = 0; i < 1500 && !done(); ++i)
        QTest::qWait(20);
    return done();
}

} // namespace GuiTestSupport
