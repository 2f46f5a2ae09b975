/*
 * Downloads listed service files into memory through StartDownload with buffers on.
 */
#include "CommTaskerDat_GETBUFFERS_CLOUDBERTH.h"

int CommTaskerDat_GETBUFFERS_CLOUDBERTH::DoRequest(CommTasker *tasker, ServerInfo *,
                                                   const wxString &)
{
    return StartDownload(tasker, true);
}
