#pragma once

#include <json/json.h>
#include <string>

class DispatcherManager;

// One per-user recipients data file ("profiles.data" or "lists.data") resolved through the
// file-system controller's well-known path id. Reading reports a file that does not parse
// and keeps a copy of it; writing goes through 13113, which replaces the file atomically.
class RecipientsDataFile
{
public:
    enum class Loaded { Missing, Read, Damaged };

    RecipientsDataFile(DispatcherManager *dispatcher, int pathId, const std::string &name);

    // The file's document. An empty or missing file gives Missing and a null value. A file
    // that cannot be read, is not UTF-8 or is not one whole JSON object is copied to
    // "<path>.unreadable-<stamp>", logged, and gives Damaged with what the parser could read
    // when that is an object, else null.
    Loaded load(Json::Value &document);

    // Writes the document; false (and a log line) when the file could not be written.
    bool save(const Json::Value &document);

    std::string path();

private:
    bool exists(const std::string &path);
    void keepAside(const std::string &path);
    void logError(const std::string &text);

    DispatcherManager *m_dispatcher;
    int m_pathId;
    std::string m_name;
};
