#pragma once

#include "FtpFileInfo.h"

#include <string>
#include <wx/string.h>

// The result of one item of a task: read from a result object of the hosted service, or
// filled in by the task.
class JobReadyInfo
{
public:
    explicit JobReadyInfo(const wxString &json);
    explicit JobReadyInfo(long taskId);

    FtpFileInfo entry;
    // The entry's second number: the task id for records a task makes.
    long entryNumber = -1;
    unsigned long jobNumber = 0;
    std::string action;
    wxString path;
    wxString itemName;
    wxString uploadedName;
    wxString sourcePath;
    int errorCode = 0;
    wxString errorDescription;
    bool parsed = false;
};
