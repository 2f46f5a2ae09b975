/*
 * Keeps one transfer job's record: its state changes, the reports they set off, and the paths,
 * names and speeds derived from its fields. setState stores whatever it is given, while
 * updateState lets a worker move the job only from a state that still permits it; both end in
 * sendEvent, which queues an event and then runs the callback. resetResults clears what a run left
 * behind, so that the same record can be queued again.
 */
#include "FtpWorkerMessages.h"

#include "CPostParametersList.h"
#include "FtpTrace.h"
#include "MemoryClass.h"
#include "TransferUrl.h"
#include "bfFormat.h"

#include <wx/filename.h>
#include <wx/uri.h>

wxDEFINE_EVENT(bfEVT_WORKER_STATUS, wxThreadEvent);
wxDEFINE_EVENT(bfEVT_WORKER_PROGRESS, wxThreadEvent);
wxDEFINE_EVENT(bfEVT_WORKER_ASKCONFIRM, wxThreadEvent);
wxDEFINE_EVENT(bfEVT_REFRESH, wxThreadEvent);
wxDEFINE_EVENT(bfEVT_UPDATE_SERVER, wxThreadEvent);

ftpWorkerMsg::ftpWorkerMsg(uint32_t number, wxEvtHandler *handler, FtpOptionFlags opts)
    : jobNumber(number)
    , startTime(static_cast<time_t>(0))
    , options(opts)
    , eventHandler(handler)
{ }

// memory and postParameters stay null because the destructor frees them, and two records with one
// pointer would free it twice. stream is shared with the source; the destructor leaves it alone.
ftpWorkerMsg::ftpWorkerMsg(const ftpWorkerMsg *src)
    : jobNumber(src->jobNumber)
    , client_id(src->client_id)
    , clientSubId(src->clientSubId)
    , localPath(src->localPath)
    , remoteUrl(src->remoteUrl)
    , serverId(src->serverId)
    , remoteName(src->remoteName)
    , switches(src->switches)
    , stream(src->stream)
    , startTime(static_cast<time_t>(0))
    , remoteSize(src->remoteSize)
    , taskType(src->taskType)
    , state(src->state.load())
    , confirm(src->confirm.load())
    , conflict(src->conflict)
    , protocol(src->protocol)
    , resumePos(src->resumePos)
    , options(src->options.load())
    , transferType(src->transferType)
    , userData(src->userData)
    , callback(src->callback.load())
    , eventHandler(src->eventHandler.load())
    , serverTimeZone(src->serverTimeZone)
    , autoDelete(src->autoDelete)
    , keepJsonErrorBodies(src->keepJsonErrorBodies)
{ }

ftpWorkerMsg::~ftpWorkerMsg()
{
    FTPDEBUG("Destructor of ftpWorkerMsg on job %u.", jobNumber);
    if (taskType == TT_POST)
        delete postParameters;
    postParameters = nullptr;
    delete memory;
    memory = nullptr;
}

void ftpWorkerMsg::setState(StateType s)
{
    int previous = state.exchange(s);
    if (s >= ST_UNUSED_5 && previous == s)
        return;
    sendEvent();
}

bool ftpWorkerMsg::updateState(StateType s)
{
    int current = state.load();
    for (;;) {
        bool allowed = s == ST_PROGRESS ? (current == ST_STARTED || current == ST_PROGRESS)
                                        : (current >= ST_QUEUED && current <= ST_PROGRESS);
        if (!allowed)
            return false;
        // If another thread changed the state meanwhile, the exchange fails, loads the new value
        // into current and the rule is tested again: a worker going from 3 to 4 that meets a
        // cancel (7) finds 7 outside 1 to 3 and answers false.
        if (state.compare_exchange_weak(current, s))
            break;
    }
    sendEvent();
    return true;
}

void ftpWorkerMsg::sendEvent()
{
    // Read once, so that event type and number agree, though it may already be newer than the
    // state the caller stored.
    int current = state.load();
    wxEvtHandler *handler = eventHandler.load();
    if (handler) {
        wxThreadEvent event(current == ST_PROGRESS ? bfEVT_WORKER_PROGRESS : bfEVT_WORKER_STATUS,
                            0);
        event.SetInt(static_cast<int>(jobNumber));
        event.SetExtraLong(current);
        // The payload is the pointer, not a copy, so the record has to outlive the handling of the
        // event.
        event.SetPayload<ftpWorkerMsg *>(this);
        wxQueueEvent(handler, event.Clone());
    }
    FtpJobCallback cb = callback.load();
    if (cb)
        cb(jobNumber, userData);
}

void ftpWorkerMsg::setRemoteUrl(const wxString &url)
{
    if (url.empty()) {
        remoteUrl = "/";
        return;
    }
    remoteUrl = url;
    if (!remoteUrl.EndsWith("/"))
        remoteUrl += "/";
}

wxString ftpWorkerMsg::getTargetPath(bool unescape) const
{
    wxString url = remoteUrl;
    url.Trim(true).Trim(false);
    if (url.empty()) {
        FTPLOG(FTL_WARNING, "Empty property: 'remoteUrl'.");
        return wxString();
    }
    wxURI uri(url);
    wxString path = uri.GetPath();
    // Cuts at the last slash: "/a/b/" gives "/a/b", and "/a/b.txt" gives "/a".
    int slash = path.Find('/', true);
    if (slash != wxNOT_FOUND)
        path = path.Left(slash);
    wxString out = wxString::Format("%s://%s%s", uri.GetScheme(), uri.GetServer(), path);
    return unescape ? wxURI::Unescape(out) : out;
}

// Names where the job's data or change lands: the local file for downloads, the server for uploads
// and remote changes. Types not listed keep the values they had.
void ftpWorkerMsg::getTargets()
{
    switch (taskType) {
    case TT_GET:
    case TT_POST:
        targetName = wxFileName(localPath).GetFullName();
        targetHost = "localhost";
        break;
    case TT_GETBUF:
    case TT_RDIR:
        targetName.clear();
        targetHost.clear();
        break;
    case TT_GETBUF_ZIPCHILD:
        targetName = remoteUrl.AfterLast('/');
        targetHost = getServerName();
        break;
    case TT_PUT:
    case TT_PUTBUF:
    case TT_DELE:
    case TT_CHMOD:
        targetName = remoteName;
        targetHost = getServerName();
        break;
    case TT_MKD:
        targetName.clear();
        targetHost = getServerName();
        break;
    case TT_RENAME:
        targetName = remoteName.AfterLast('/');
        targetHost = getServerName();
        break;
    default:
        break;
    }
}

double ftpWorkerMsg::getSpeed() const
{
    int64_t ms = elapsed.load();
    // Keeps a zero or tiny time from dividing; otherwise 50000 bytes in 2000 ms give 25000 per
    // second.
    if (ms < 2)
        return 0;
    return bytesDone.load() * 1000.0 / static_cast<double>(ms);
}

wxString ftpWorkerMsg::getSpeedS() const
{
    if (state.load() == ST_DONE)
        return bfFormat::bytesToString(speed.load(), 0);
    // The integer division passes whole seconds: 1999 ms count as 1, and anything below 1000 ms as
    // 0.
    return bfFormat::bytesToString(bytesDone.load(), static_cast<double>(elapsed.load() / 1000));
}

wxString ftpWorkerMsg::getServerName() const
{
    return wxURI(remoteUrl).GetServer();
}

void ftpWorkerMsg::resetResults()
{
    delete memory;
    memory = nullptr;
    result.clear();
    totalSize = 0;
    bytesDone = 0;
    speed = 0;
    transferSize = 0;
    elapsed = 0;
    startTime = wxDateTime(static_cast<time_t>(0));
    errorCode = 0;
    httpStatus = 0;
    certificates.clear();
}
