#pragma once

#include <string>

// The name rule for resource files and folders (portable names): not empty, no leading or
// trailing blank, no control character, none of < > : " / \ |, and no trailing full stop
// unless the whole name is "." or "..". Question mark and asterisk pass.
namespace ResourceNameRule {

bool isValidName(const std::string &name);

// A valid name that also names a real entry, not "." or "..".
bool isValidEntryName(const std::string &name);

} // namespace ResourceNameRule
