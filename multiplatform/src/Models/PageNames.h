#pragma once

#include <json/json.h>
#include <string>

// The naming rules of a project's page tree, shared by the page controller and by the project
// controller's repair of opened projects. Page files are named after the lower-cased page
// name, so names must be unique regardless of ASCII letter case.
namespace PageNames {

// Whether any page or variation of the project JSON has the name, ignoring ASCII case.
bool checkNameExists(const Json::Value &project, const std::string &name);

// base when no entry has it (ignoring case), else the first free of base_1, base_2, ...
std::string generateName(const Json::Value &project, const std::string &base);

// The name without the nine characters a file name may not hold (\ / : * ? " < > |), bytes
// below 0x20 and 0x7F.
std::string cleanPageName(const std::string &name);

// The name made safe as a file name: cleaned, and "Blank" when nothing usable is left.
std::string safePageName(const std::string &name);

} // namespace PageNames
