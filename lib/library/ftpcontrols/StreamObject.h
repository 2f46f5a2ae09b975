#pragma once

#include <wx/string.h>

// Receiver of downloaded data for buffer downloads into a stream and zip downloads; the task
// queue implements it. Called on the worker thread that runs the job.
class StreamObject
{
public:
    virtual ~StreamObject() = default;
    virtual void AppendData(const wxString &name, char *data, unsigned long size) = 0;
    virtual void AppendFolder(const wxString &name) = 0;
};
