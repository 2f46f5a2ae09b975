/*
 * Uploads one item through a single queued job, taking the content from a local file or from the
 * task's result text. The completed job becomes a result entry whose action tells the two cases
 * apart.
 */
#include "CommTaskerDat_PUTFILE.h"

#include "CommTasker.h"
#include "FtpWorkerMessages.h"
#include "JobReadyInfo.h"
#include "ServerInfo.h"

#include <wx/intl.h>

bool CommTaskerDat_PUTFILE::IsOk()
{
    return !m_remoteName.empty() && CommTaskerDat::IsOk();
}

int CommTaskerDat_PUTFILE::DoRequest(CommTasker *tasker, ServerInfo *server, const wxString &proxy)
{
    SetOwner(tasker);
    PreCreateJobMsg(NewJobNumber(), server, proxy);
    // An empty local name selects the text upload, so m_resultText must hold the content before
    // the request is made.
    if (m_localName.empty()) {
        m_newJob->taskType = TT_PUTBUF; // the result text is the content
        m_newJob->result = m_resultText;
    } else {
        m_newJob->taskType = TT_PUT;
        m_newJob->localPath = m_localFolder + m_localName; // the folder ends in a separator
    }
    m_newJob->remoteName = m_remoteName;
    m_newJob->confirm.store(CT_DEFAULT);
    PostCreateJobMsg(tasker);
    return 1;
}

int CommTaskerDat_PUTFILE::HandleCompletedJobMsg()
{
    PreHandleJobMsg();
    // Without a current job no result is added, and only the closing status below is sent.
    if (ftpWorkerMsg *job = myJob()) {
        JobReadyInfo *info = new JobReadyInfo(-1L);
        if (job->taskType == TT_PUTBUF) {
            info->action = "buffer";
            info->entry.modified = job->startTime;
        } else {
            info->action = "add";
        }
        info->entry.name = m_remoteName;
        info->jobNumber = job->jobNumber;
        // The size is the amount transferred as counted by the job, so it works for text without a
        // local file.
        info->entry.size = static_cast<uint64_t>(job->transferSize.load());
        NotifyStatus(static_cast<int>(AddResult(info)));
    }
    // This second status has index -1 and refers to no result entry.
    NotifyStatus(-1);
    return 1;
}

int CommTaskerDat_PUTFILE::HandleProgressFtpJobMsg()
{
    return NotifyMultiJobProgress("PUTFILE");
}

wxString CommTaskerDat_PUTFILE::GetDisplayName(bool)
{
    ftpWorkerMsg *job = myJob();
    return job ? job->remoteName : wxString(_("Batch Job"));
}

bool CommTaskerDat_PUTFILE::GetDisplayName(unsigned long job, wxString &text)
{
    return RemoteNameOfJob(job, text);
}
