#pragma once

#include <string>

// Path safety shared by every component that turns outside text into a file-system path:
// archive entries, page names, folders handed to a recursive remove.
namespace PathUtils {

// The path made absolute (against the current folder) and lexically cleaned: no ".", no "..",
// no doubled or trailing separators. Symbolic links are not resolved.
std::string cleanPath(const std::string &path);

// True when path, once cleaned, is folder itself or lies below it.
bool isInside(const std::string &folder, const std::string &path);

// True when name is a relative entry name that stays inside the folder it is joined to:
// not empty, not absolute, no ".." component, no backslash, no NUL or other control byte,
// at most maxLength bytes.
bool isSafeRelativeName(const std::string &name, size_t maxLength = 511);

// The file name of a page: its name in ASCII lower case plus ".html". Empty when the name is
// empty, is "." or "..", or holds "/", "\\" or a byte below 0x20.
std::string pageFileName(const std::string &pageName);

// folder + "/" + name, but only when the result stays inside folder; empty otherwise.
std::string joinInside(const std::string &folder, const std::string &name);

// A project name as the last component of a folder built from it: the name itself, or
// fallback when the name is "", "." or "..", or holds "/" or NUL.
std::string folderNameOf(const std::string &projectName, const std::string &fallback = "email");

// True when folder may be removed recursively on behalf of a road working in root: it is not
// "", "/" or the home folder, and lies strictly below root (both compared once cleaned).
bool isRemovableFolder(const std::string &folder, const std::string &root);

// ASCII-only lower-casing (locale independent).
std::string asciiLower(const std::string &text);

} // namespace PathUtils
