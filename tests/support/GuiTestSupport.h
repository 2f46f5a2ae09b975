#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

class QString;
class QWebView;

namespace GuiTestSupport {

// Copies the built editor page into work/editor, as the program does at start-up.
::testing::AssertionResult copyEditorPage(const std::string &work);

// Processes events until done() holds, for at most about 30 seconds; returns done().
bool waitFor(const std::function<bool()> &done);

// A real click of the mouse on the middle of the first element of the view's page that the
// selector finds, scrolled into view first.
::testing::AssertionResult clickPageElement(QWebView *view, const QString &selector);

} // namespace GuiTestSupport
