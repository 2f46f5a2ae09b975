/*
 * Downloads listed files into memory by calling QueueEntries with buffers on.
 */
#include "CommTaskerDat_GETBUFFERS.h"

int CommTaskerDat_GETBUFFERS::DoRequest(CommTasker *tasker, ServerInfo *server,
                                        const wxString &proxy)
{
    return QueueEntries(tasker, server, proxy, true);
}
