/*
 * Fills one item's result record from a JSON object or, for records a task makes itself, from the
 * task id alone. Parsing happens in the constructor, so callers check parsed before relying on the
 * fields.
 */
#include "JobReadyInfo.h"

#include "JsonHelper.h"
#include "R2AJsonParser.h"

namespace {
wxString Text(const Json::Value &root, const char *key)
{
    return wxString::FromUTF8(JsonHelper::getString(root, key));
}
} // namespace

JobReadyInfo::JobReadyInfo(const wxString &json)
{
    entry.modified = wxDateTime(static_cast<time_t>(0));
    R2AJsonParser parser;
    parsed = parser.Parse(json);
    // On a parse failure the remaining fields keep their defaults and the date stays at the epoch.
    if (!parsed)
        return;
    Json::Value root = parser.GetRoot();
    action = JsonHelper::getString(root, "action");
    path = Text(root, "path");
    if (JsonHelper::has(root, "error_code"))
        errorCode = JsonHelper::getInt(root, "error_code");
    if (JsonHelper::has(root, "error_description"))
        errorDescription = Text(root, "error_description");
    if (JsonHelper::has(root, "uploaded_name")) {
        uploadedName = Text(root, "uploaded_name");
        if (JsonHelper::has(root, "source_path"))
            sourcePath = Text(root, "source_path");
    }
    entry.name = Text(root, "name");
    long long size = JsonHelper::getInt64(root, "size");
    // A negative size becomes 0, as the unsigned cast would make it huge.
    entry.size = size > 0 ? static_cast<uint64_t>(size) : 0;
    long long date = JsonHelper::getInt64(root, "date");
    // -1 gives an invalid date; other values are seconds, scaled to wxDateTime's milliseconds.
    if (date == -1)
        entry.modified = wxDateTime();
    else
        entry.modified = wxDateTime(wxLongLong(date) * 1000);
    // The key's presence decides, whatever its value.
    entry.isDir = JsonHelper::has(root, "folder");
    entry.perms = JsonHelper::getInt(root, "hosting_account");
}

JobReadyInfo::JobReadyInfo(long taskId)
    : entryNumber(taskId)
{
    entry.modified = wxDateTime(static_cast<time_t>(0));
}
