/*
 * Turns a list of remote files and folders into one local ZIP by queuing one engine job per entry
 * and handing each job the task's single archive writer as its stream. DoRequest creates the
 * writer and the jobs; the handlers then register job numbers, move the task from started to in
 * progress, and release the writer once the task has ended. Release closes the archive at once,
 * but a writer that a job can still reach is parked in a process-wide list instead of being
 * deleted. Later requests and releases on the same engine sweep that list.
 */
#include "CommTaskerDat_ZIP.h"

#include "FtpWorkerEngine.h"
#include "FtpWorkerMessages.h"
#include "MyStreamObject.h"
#include "ThreadPool.h"
#include "TransferUrl.h"

#include <memory>
#include <mutex>
#include <wx/filename.h>
#include <wx/intl.h>

namespace {
struct Retired
{
    FtpWorkerEngine *engine;
    std::unique_ptr<MyStreamObject> writer;
};

std::mutex &RetiredMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::vector<Retired> &RetiredWriters()
{
    static std::vector<Retired> writers;
    return writers;
}

// Whether a job of the engine (other than `except`, whose final report runs now) may still
// write into the writer: it waits, runs, or a worker still holds it.
bool WriterInUse(FtpWorkerEngine *engine, const StreamObject *writer, unsigned long except)
{
    wxMutexLocker lock(engine->m_mutex);
    for (const auto &entry : engine->jobs_map) {
        ftpWorkerMsg *job = entry.second;
        if (!job || job->stream != writer)
            continue;
        // The reporting job's worker may still count as active while its handler runs; exempting
        // it once its state is final lets the last job free the writer.
        if (entry.first == except && IsFinalState(job->getState()))
            continue;
        if (job->getState() <= ST_PROGRESS)
            return true;
        // A final state alone is not enough: the worker of a cancelled job may still be inside a
        // call on the writer.
        if (engine->pool() && engine->pool()->IsActiveJob(entry.first))
            return true;
    }
    return false;
}
} // namespace

CommTaskerDat_ZIP::~CommTaskerDat_ZIP()
{
    ReleaseZip();
}

void CommTaskerDat_ZIP::SweepRetired(FtpWorkerEngine *engine)
{
    if (!engine)
        return;
    // Checked without the list's lock: the engine's lock is never taken under it.
    std::vector<Retired> mine;
    {
        // Moves this engine's entries out of the shared list, so two sweeps at once cannot both
        // judge the same writer.
        std::lock_guard<std::mutex> lock(RetiredMutex());
        auto &writers = RetiredWriters();
        for (auto it = writers.begin(); it != writers.end();) {
            if (it->engine == engine) {
                mine.push_back(std::move(*it));
                it = writers.erase(it);
            } else {
                ++it;
            }
        }
    }
    std::vector<Retired> busy;
    for (Retired &entry : mine)
        if (WriterInUse(engine, entry.writer.get(), 0))
            busy.push_back(std::move(entry));
    mine.clear(); // frees the writers no job holds any more
    std::lock_guard<std::mutex> lock(RetiredMutex());
    for (Retired &entry : busy)
        RetiredWriters().push_back(std::move(entry));
}

size_t CommTaskerDat_ZIP::RetiredCount()
{
    std::lock_guard<std::mutex> lock(RetiredMutex());
    return RetiredWriters().size();
}

void CommTaskerDat_ZIP::ReleaseZip()
{
    if (!m_zip)
        return;
    std::unique_ptr<MyStreamObject> writer(m_zip);
    // Cleared first, so a second release, such as the destructor's, finds nothing to do.
    m_zip = nullptr;
    writer->Close();
    FtpWorkerEngine *engine = Engine();
    if (!engine)
        return;
    // A writer not parked here is freed by the unique_ptr on return.
    if (WriterInUse(engine, writer.get(), m_currentJob)) {
        std::lock_guard<std::mutex> lock(RetiredMutex());
        RetiredWriters().push_back({engine, std::move(writer)});
    }
    SweepRetired(engine);
}

int CommTaskerDat_ZIP::DoRequest(CommTasker *tasker, ServerInfo *server, const wxString &proxy)
{
    SetOwner(tasker);
    SweepRetired(Engine());
    wxString path = wxFileName(m_localFolder, m_localName).GetFullPath();
    m_zip = new MyStreamObject(path);
    if (!m_zip->IsOk()) {
        SetFailMessage(wxString::Format(_("Could not create the archive \"%s\"."), path), 3);
        SetState(ST_FAILED);
        ReleaseZip();
        return 0;
    }
    SetState(ST_STARTED);
    for (const FtpFileInfo &entry : m_fileList) {
        PreCreateJobMsg(NewJobNumber(), server, proxy);
        // The engine names entries by their remote address without credentials.
        if (m_zip->GetBaseText().empty())
            m_zip->SetBaseText(TransferUrl::ForDisplay(m_newJob->remoteUrl));
        if (entry.isDir) {
            m_newJob->taskType = TT_GETFOLDERZIP;
            m_newJob->remoteName = entry.name;
        } else {
            m_newJob->taskType = TT_GETBUF_ZIPCHILD;
            m_newJob->remoteSize = entry.size;
            // A file listed as "docs/a.txt" gets the remote name "a.txt"; a name without a slash
            // stays whole.
            m_newJob->remoteName = entry.name.AfterLast('/');
        }
        m_newJob->confirm.store(CT_NONE);
        // Jobs only borrow the writer, which is why ReleaseZip searches the engine's jobs before
        // freeing it.
        m_newJob->stream = m_zip;
        PostCreateJobMsg(tasker);
    }
    return GetActiveJobCount();
}

bool CommTaskerDat_ZIP::IsOk()
{
    return !m_fileList.empty() && CommTaskerDat::IsOk();
}

int CommTaskerDat_ZIP::HandleQueuedFtpJobMsg()
{
    RegisterJobNumber(m_currentJob);
    return 1;
}

int CommTaskerDat_ZIP::HandleStartedFtpJobMsg()
{
    // Each job reports its start, but only the first finds ST_STARTED; later ones leave the state
    // alone.
    if (m_state == ST_STARTED) {
        NotifyStatus(-1);
        SetState(ST_PROGRESS);
    }
    return 1;
}

int CommTaskerDat_ZIP::HandleCompletedJobMsg()
{
    PreHandleMultiJobMsg();
    // A state past ST_PROGRESS means the task is over, so the archive is completed here instead of
    // waiting for the destructor.
    if (m_state > ST_PROGRESS && m_zip)
        ReleaseZip();
    NotifyStatus(-1);
    return 1;
}

wxString CommTaskerDat_ZIP::GetBatchText()
{
    return wxString::Format(" Zip %ld", m_taskId);
}

bool CommTaskerDat_ZIP::GetDisplayName(unsigned long job, wxString &text)
{
    return RemoteNameOfJob(job, text);
}
