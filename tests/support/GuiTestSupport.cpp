/*
 * Helps tests drive the editor page in a real view: one helper puts the page in place, one keeps
 * the event loop turning until a condition holds, and one clicks an element.
 */
#include "GuiTestSupport.h"

#include "TestEnvironment.h"

#include <QTest>
#include <QWebFrame>
#include <QWebView>

namespace GuiTestSupport {

::testing::AssertionResult copyEditorPage(const std::string &work)
{
    // work/editor must not exist yet, or cp -r would nest the copy as work/editor/editor.
    const int status = TestEnvironment::run("cp -r '" + TestEnvironment::shareDir() + "/editor' '"
                                            + work + "/editor'");
    if (status == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "copying the editor page exited with " << status;
}

bool waitFor(const std::function<bool()> &done)
{
    // 1500 rounds of 20 ms make the 30 seconds. The final return asks done() again, so it must
    // bear repeated calls.
    for (int i = 0; i < 1500 && !done(); ++i)
        QTest::qWait(20);
    return done();
}

::testing::AssertionResult clickPageElement(QWebView *view, const QString &selector)
{
    // The selector lands inside single quotes, so it may hold only double ones. A left edge of 10
    // and a width of 100 give x = 60.
    const QString script = QString("(function () { var e = document.querySelector('%1');"
                                   " e.scrollIntoView(); var r = e.getBoundingClientRect();"
                                   " return [Math.round(r.left + r.width / 2),"
                                   " Math.round(r.top + r.height / 2)]; })()")
                                   .arg(selector);
    const QVariantList at = view->page()->mainFrame()->evaluateJavaScript(script).toList();
    // Without a match the script throws on null and yields no list of two numbers.
    if (at.size() != 2)
        return ::testing::AssertionFailure() << "no element " << selector.toStdString();
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(at[0].toInt(), at[1].toInt()));
    return ::testing::AssertionSuccess();
}

} // namespace GuiTestSupport
