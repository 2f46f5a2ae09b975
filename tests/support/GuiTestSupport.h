#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace GuiTestSupport {

// Copies the built editor page into work/editor, as the program does at start-up.
::testing::AssertionResult copyEditorPage(const std::string &work);

// Processes events until done() holds, for at most about 30 seconds; returns done().
bool waitFor(const std::function<bool()> &done);

} // namespace GuiTestSupport
