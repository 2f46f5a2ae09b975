/*
 * Uploads a local folder tree by creating the remote folders directly and queueing each file as an
 * upload job of its own. Exec creates the top folder and moves the job's URL into it, then
 * UploadContent walks the levels recursively. The folders are made by short-lived ftpWorkerCmdMkd
 * objects that share this command's connection and follow its stops. Success therefore means that
 * the walk finished, not that the files have arrived.
 */
#include "ftpWorkerCmdPutFolder.h"

#include "FtpCurlInfo.h"
#include "FtpTrace.h"
#include "FtpWorkerEngine.h"
#include "FtpWorkerMessages.h"
#include "ftpWorkerCmdMkd.h"

#include <sys/stat.h>
#include <vector>
#include <wx/dir.h>
#include <wx/intl.h>

namespace {
// The entries of one local level in the order the file system gives them.
bool ListLocal(const wxString &folder, bool hidden, std::vector<wxString> *folders,
               std::vector<wxString> *files)
{
    if (!wxDir::Exists(folder))
        return false;
    wxDir dir(folder);
    if (!dir.IsOpened())
        return false;
    int flags = wxDIR_FILES | wxDIR_DIRS | (hidden ? wxDIR_HIDDEN : 0);
    wxString name;
    for (bool more = dir.GetFirst(&name, wxEmptyString, flags); more; more = dir.GetNext(&name)) {
        struct stat info;
        // lstat examines a link itself, not its target. Entries that have vanished since the
        // listing are skipped, and sockets, pipes and devices are dropped.
        if (::lstat((folder + "/" + name).utf8_str(), &info) != 0)
            continue;
        // A linked folder is not walked: it could lead back into the tree.
        if (S_ISDIR(info.st_mode))
            folders->push_back(name);
        else if (S_ISREG(info.st_mode) || S_ISLNK(info.st_mode))
            files->push_back(name);
    }
    return true;
}
} // namespace

bool ftpWorkerCmdPutFolder::Exec()
{
    {
        // The inner command works on this very job and needs the parent's URL, so it runs before
        // remoteUrl changes. The block destroys it before the walk uses the connection again.
        ftpWorkerCmdMkd mkd(m_curlInfo);
        bool ok = mkd.Init(m_job, nullptr, nullptr, std::string());
        mkd.FollowStopsOf(*this);
        ok = ok && mkd.Exec();
        if (!ok) {
            // The inner command can fail without a curl error; a code is put in so that the
            // failure does not look like success.
            m_result = mkd.Result() != CURLE_OK ? mkd.Result() : CURLE_FAILED_INIT;
            return false;
        }
    }
    // With remote folder /up/ and name photos, the job now points to /up/photos/, the base for the
    // URLs of all levels.
    m_job->remoteUrl = AppendName(m_job->remoteUrl, m_job->remoteName) + "/";
    // False without an abort means that a level could not be listed; an abort keeps its own code.
    if (!UploadContent(wxString()) && m_result != CURLE_ABORTED_BY_CALLBACK) {
        // Children queued before the failure stay queued.
        FailWalk(wxString::Format(_("Failed to get contents of folder %s"), m_job->localPath),
                 CURLE_READ_ERROR);
    }
    return m_result == CURLE_OK;
}

// Handles one level, given relative to the top: folder b found in level "a" is walked as "a/b".
// False ends the whole walk, not just this branch.
bool ftpWorkerCmdPutFolder::UploadContent(const wxString &relative)
{
    wxString local = m_job->localPath;
    if (!relative.empty())
        local += (local.EndsWith("/") ? "" : "/") + relative;
    std::vector<wxString> folders, files;
    bool hidden = (m_job->options.load() & FTPOPT_HIDDEN) != 0;
    if (!ListLocal(local, hidden, &folders, &files))
        return false;
    wxString levelUrl =
            relative.empty() ? m_job->remoteUrl : AppendName(m_job->remoteUrl, relative) + "/";
    for (const wxString &folder : folders) {
        // During the walk transferSize counts folders and bytesDone counts files, so the progress
        // display shows entries instead of bytes.
        m_job->transferSize = m_job->transferSize.load() + 1;
        if (!ProgressUpdateNotifier()) {
            m_result = CURLE_ABORTED_BY_CALLBACK;
            return false;
        }
        ftpWorkerMsg copy(m_job);
        // The copy serves only the inner command, so it must neither report to the job's handler
        // nor ask for confirmation.
        copy.eventHandler = nullptr;
        copy.confirm = CT_NONE;
        copy.setRemoteUrl(levelUrl);
        copy.remoteName = folder;
        {
            ftpWorkerCmdMkd mkd(m_curlInfo);
            bool initialised = mkd.Init(&copy, nullptr, nullptr, std::string());
            mkd.FollowStopsOf(*this);
            if (initialised)
                mkd.Exec();
        }
        // Called after the inner command is gone, so nested levels do not pile up commands on the
        // one connection.
        if (!UploadContent(relative.empty() ? folder : relative + "/" + folder))
            return false;
    }
    for (const wxString &file : files) {
        m_job->bytesDone = m_job->bytesDone.load() + 1;
        if (!ProgressUpdateNotifier()) {
            m_result = CURLE_ABORTED_BY_CALLBACK;
            return false;
        }
        wxString path = local + (local.EndsWith("/") ? "" : "/") + file;
        struct stat info;
        ftpWorkerMsg *child = new ftpWorkerMsg(m_job);
        child->jobNumber = m_engine->NextJobNumber();
        child->taskType = TT_PUT;
        child->localPath = path;
        child->setRemoteUrl(levelUrl);
        child->remoteName = file;
        // stat follows links, so a linked file gets its target's size; an unreadable one gets 0.
        child->remoteSize = ::stat(path.utf8_str(), &info) == 0 ? (uint64_t)info.st_size : 0;
        child->state = ST_QUEUED;
        // The child is made from the folder job, whose conflict becomes 3 when the folder already
        // existed. Without the reset, that value would describe the folder, not this file.
        child->conflict = 0;
        child->resumePos = 0;
        // The child is handed to the engine and not deleted here.
        m_engine->AddJob(child, true, false);
    }
    return true;
}
