#pragma once

#include "FtpWorkerTypes.h"

#include <atomic>
#include <cstdint>
#include <wx/datetime.h>
#include <wx/event.h>
#include <wx/string.h>

class MemoryClass;
class CPostParametersList;
class StreamObject;

// Worker events, posted to a job's event handler (int: job number, extra long: state,
// payload: the job record).
wxDECLARE_EVENT(bfEVT_WORKER_STATUS, wxThreadEvent);
wxDECLARE_EVENT(bfEVT_WORKER_PROGRESS, wxThreadEvent);
wxDECLARE_EVENT(bfEVT_WORKER_ASKCONFIRM, wxThreadEvent);
wxDECLARE_EVENT(bfEVT_REFRESH, wxThreadEvent);
wxDECLARE_EVENT(bfEVT_UPDATE_SERVER, wxThreadEvent);

typedef void (*FtpJobCallback)(uint32_t jobNumber, void *userData);

// One transfer job. The engine owns it from AddJob until SafeCleanUp. Fields that other
// threads touch while a worker runs the job (state, options, progress figures, listeners) are
// atomic; the rest is written by one thread at a time.
class ftpWorkerMsg
{
public:
    ftpWorkerMsg(uint32_t jobNumber, wxEvtHandler *eventHandler, FtpOptionFlags options);
    // Copy for child jobs and auxiliary runs: configuration kept, results reset.
    explicit ftpWorkerMsg(const ftpWorkerMsg *source);
    ~ftpWorkerMsg();
    ftpWorkerMsg(const ftpWorkerMsg &) = delete;
    ftpWorkerMsg &operator=(const ftpWorkerMsg &) = delete;

    // Stores and reports a state; a final state equal to the current one is not reported again.
    void setState(StateType newState);
    // Worker-side change: never overrides a pause, a cancel or a final state, and progress (3)
    // only follows 2 or 3. Answers whether the state was written (and reported).
    bool updateState(StateType newState);
    StateType getState() const { return static_cast<StateType>(state.load()); }
    void sendEvent();

    void setRemoteUrl(const wxString &url);
    wxString getTargetPath(bool unescape) const;
    void getTargets();
    double getSpeed() const;
    wxString getSpeedS() const;
    wxString getServerName() const;

    // A job queued again restarts clean: no buffer, counts, times or texts of the failed run.
    void resetResults();

    void setCallback(FtpJobCallback cb, void *data)
    {
        userData = data;
        callback.store(cb);
    }

    uint32_t jobNumber;
    int32_t client_id = 0;
    int32_t clientSubId = 0;
    wxString localPath;
    wxString remoteUrl;
    int32_t serverId = -1;
    wxString proxy;
    wxString remoteName;
    wxString switches;
    wxString result;
    StreamObject *stream = nullptr;
    std::atomic<double> totalSize {0};
    std::atomic<double> bytesDone {0};
    std::atomic<double> speed {0};
    std::atomic<double> transferSize {0};
    std::atomic<int64_t> elapsed {0};
    wxDateTime startTime;
    wxDateTime remoteTime;
    uint64_t remoteSize = 0;
    TaskType taskType = TT_GET;
    std::atomic<int> state {ST_QUEUED};
    std::atomic<int> confirm {CT_DEFAULT};
    int conflict = 0;
    std::atomic<int> errorCode {0};
    EFtpWorkerProtocols protocol = PROT_FTP;
    int64_t resumePos = 0;
    std::atomic<uint32_t> options;
    ETransferType transferType = TRANSFER_BINARY;
    MemoryClass *memory = nullptr;
    CPostParametersList *postParameters = nullptr;
    void *userData = nullptr;
    std::atomic<FtpJobCallback> callback {nullptr};
    std::atomic<wxEvtHandler *> eventHandler;
    int serverTimeZone = 0;
    wxString certificates;
    bool autoDelete = false;
    wxString targetName;
    wxString targetHost;
    // HTTP status of the last answer (0 when none); hosted-client jobs keep JSON error bodies.
    std::atomic<int> httpStatus {0};
    bool keepJsonErrorBodies = false;
    // Set when a paused job is resumed while its worker is still winding the stopped run
    // down: that worker queues it again once it has let go of it.
    std::atomic<bool> requeueWhenIdle {false};
    // The text a buffer upload sends, kept from its first run so that a retry or a resumed
    // run sends the same bytes although the result text now holds an answer or an error.
    wxString uploadSource;
    bool uploadSourceSet = false;
};
