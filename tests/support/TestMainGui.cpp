#include "TestEnvironment.h"

#include <QApplication>
#include <cstdlib>
#include <gtest/gtest.h>

// Widget and web-view tests: a QApplication on the offscreen platform unless the caller
// chose another one (xvfb for screenshots).
int main(int argc, char **argv)
{
    TestEnvironment::isolate();
    if (!getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication::setOrganizationName("Brightfen Software");
    QApplication::setApplicationName("Postwright");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
