/*
 * Downloads a list of files and folders from the hosted service as a single client run.
 * StartDownload checks the list, gets a ready client and hands over the entries as JSON text from
 * BuildList. Each later completion adds a result for a local file, for a memory buffer, or from
 * the job's data text when no job record is found. The task ends when the client's count of files
 * left reaches zero, not when a particular job finishes.
 */
#include "CommTaskerDat_GETFILES_CLOUDBERTH.h"

#include "CommTasker.h"
#include "FtpWorkerMessages.h"
#include "JobReadyInfo.h"
#include "PathUtils.h"
#include "Rudi2Vez.h"

#include <json/writer.h>
#include <mutex>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/regex.h>

namespace {
// The attached file's name in a job's header fields (JSON: the quotes are escaped).
bool AttachmentName(const wxString &text, wxString *name)
{
    // The pattern object is shared and keeps the positions of its last match, so Matches and
    // GetMatch must run under the same lock. Otherwise another thread's match could supply the
    // name.
    static std::mutex mutex;
    std::lock_guard<std::mutex> lock(mutex);
    // The pattern expects a backslash before each quote: filename=\"a.txt\" gives a.txt. The lazy
    // group stops at the first closing pair.
    static wxRegEx pattern("attachment; filename=\\\\\"(.+?)\\\\\"", wxRE_ADVANCED);
    if (!pattern.IsValid() || !pattern.Matches(text))
        return false;
    *name = pattern.GetMatch(text, 1);
    return true;
}
} // namespace

bool CommTaskerDat_GETFILES_CLOUDBERTH::IsOk()
{
    return !m_fileList.empty() && m_localName.empty() && CommTaskerDat::IsOk();
}

// One file "a.txt" of 12 bytes gives {
// "files":[{"name":"a.txt","destination":"","type":"file","size":12}]}.
wxString CommTaskerDat_GETFILES_CLOUDBERTH::BuildList(const FileInfoList &entries, bool buffers)
{
    wxString list = "{ \"files\":[";
    for (const FtpFileInfo &entry : entries) {
        // Folders cannot go into a buffer and are left out, so a list of folders alone gives an
        // empty array.
        if (buffers && entry.isDir)
            continue;
        // The returned name already includes its surrounding quotes, so none are added below.
        std::string name = Json::valueToQuotedString(std::string(entry.name.utf8_str()).c_str());
        list += "{\"name\":" + wxString::FromUTF8(name) + ",\"destination\":\"\",\"type\":\"";
        list += buffers ? "buffer" : (entry.isDir ? "dir" : "file");
        list += "\",";
        if (buffers && entry.isRaw)
            list += "\"mode\":\"binary\",";
        list += wxString::Format("\"size\":%llu},", static_cast<unsigned long long>(entry.size));
    }
    // Every entry ends in a comma, and JSON allows none before the closing bracket.
    if (list.EndsWith(","))
        list.RemoveLast();
    return list + "]}";
}

int CommTaskerDat_GETFILES_CLOUDBERTH::StartDownload(CommTasker *tasker, bool buffers)
{
    if (!IsOk())
        wxLogDebug("CommTaskerDat_GETFILES_CLOUDBERTH::DoRequest: task is not complete");
    // IsOk above only logs, so the empty list needs its own refusal before a client is requested.
    if (m_fileList.empty()) {
        m_resultText = _("No files or folders specified for download.");
        SetFailMessage(m_resultText, 2);
        m_errorCode = -6;
        return 0;
    }
    Rudi2Vez *client = ReadyClient(tasker);
    if (!client)
        return 0;
    SSyncData run;
    run.flags = 2; // a download run
    run.mode = 5;
    run.listText = BuildList(m_fileList, buffers);
    run.fullPath = false;
    run.sourcePath = m_remoteFolder + m_remoteName;
    run.targetPath = m_localFolder;
    int result = StartRun(client, run, 2);
    if (result < 0) {
        m_resultText = Rudi2Vez::GetErrorText(result);
        return 0;
    }
    return 1; // job 0 is a start too
}

int CommTaskerDat_GETFILES_CLOUDBERTH::DoRequest(CommTasker *tasker, ServerInfo *, const wxString &)
{
    return StartDownload(tasker, false);
}

void CommTaskerDat_GETFILES_CLOUDBERTH::AddResultOf(JobReadyInfo *info)
{
    NotifyStatus(static_cast<int>(AddResult(info)));
}

int CommTaskerDat_GETFILES_CLOUDBERTH::HandleCompletedJobMsg()
{
    // After an error or past ST_DONE, a late completion is only passed on and adds no further
    // result.
    if (m_errorCode != 0 || m_state > ST_DONE) {
        NotifyStatus(-1);
        return 1;
    }
    UpdateMyStats(0);
    ftpWorkerMsg *job = myJob();
    // Without a job record, the data text itself describes the result.
    if (!job) {
        if (!m_jobDataText.empty())
            AddResultOf(new JobReadyInfo(m_jobDataText));
    } else if (!(job->options.load() & FTPOPT_POST_ATTACHMENT) && !job->localPath.empty()) {
        wxFileName local(job->localPath);
        std::string folder(m_localFolder.utf8_str());
        // An empty local folder is refused as well, since there is then nothing to check the path
        // against.
        if (m_localFolder.empty()
            || !PathUtils::isInside(folder, std::string(job->localPath.utf8_str()))) {
            // Names come from the service: nothing is taken outside the local folder.
            SetFailMessage(wxString::Format(_("The file \"%s\" would be written outside the "
                                              "local folder."),
                                            local.GetFullName()),
                           3);
            SetState(ST_FAILED);
            NotifyStatus(-1);
            return 1;
        }
        JobReadyInfo *info = new JobReadyInfo(m_taskId);
        info->action = "add";
        info->entry.name = local.GetFullName();
        info->jobNumber = job->jobNumber;
        info->path = local.GetPath(wxPATH_GET_VOLUME);
        // Size and time come from the file on disk, not from the job. A missing file gives size 0
        // and an invalid date.
        info->entry.size = local.FileExists() ? local.GetSize().GetValue() : 0;
        info->entry.modified = local.FileExists() ? local.GetModificationTime() : wxDateTime();
        info->entry.perms = m_accountId;
        AddResultOf(info);
    } else if (job->options.load() & FTPOPT_POST_ATTACHMENT) {
        JobReadyInfo *info = new JobReadyInfo(m_taskId);
        info->action = "buffer";
        info->entry.name = job->remoteName;
        info->jobNumber = job->jobNumber;
        info->entry.size = static_cast<uint64_t>(job->totalSize.load());
        info->entry.perms = m_accountId;
        AddResultOf(info);
    }
    Rudi2Vez *client = Client();
    // The check follows the result handling, so the last file's entry is added before the task is
    // reported as done.
    if (client && client->m_filesLeft.load() == 0) {
        SetState(ST_DONE);
        NotifyStatus(-1);
    }
    return 1;
}

wxString CommTaskerDat_GETFILES_CLOUDBERTH::GetDisplayName(bool full)
{
    ftpWorkerMsg *job = myJob();
    wxString name;
    // The name comes from the job's header text, so the generic label is used until that text
    // holds an attachment name.
    if (!job || !AttachmentName(job->result, &name))
        return _("Batch Job");
    return full ? m_remoteFolder + name : name;
}

bool CommTaskerDat_GETFILES_CLOUDBERTH::GetDisplayName(unsigned long job, wxString &text)
{
    ftpWorkerMsg *record = OwnJob(job, text);
    if (!record)
        return false;
    text = record->localPath.AfterLast(wxFileName::GetPathSeparator());
    return true;
}
