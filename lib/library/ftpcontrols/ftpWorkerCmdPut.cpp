/*
 * Uploads a local file in several runs on one handle: a check of the target, a size query when
 * resuming, the upload, a size comparison and finally the commands that move the file into place
 * or set its time. m_quotes holds what must happen before the data, m_postQuotes what must wait
 * until the stored size was checked. That order protects an existing target in temporary-name
 * mode, since it is deleted only after the new file has passed the check. m_result carries the
 * outcome between the steps, and Finish turns it into the return value.
 */
#include "ftpWorkerCmdPut.h"

#include "FtpCurlInfo.h"
#include "FtpTrace.h"
#include "FtpWorkerEngine.h"
#include "FtpWorkerMessages.h"

#include <cstdio>
#include <sys/stat.h>
#include <wx/intl.h>
#include <wx/utils.h>

namespace {
// libcurl skips the part of the source that a resumed upload already sent by seeking.
int SeekFileCallback(void *f, curl_off_t offset, int origin)
{
    FtpFile *file = static_cast<FtpFile *>(f);
    // CANTSEEK is not fatal: it lets libcurl fall back to reading and discarding the part to be
    // skipped.
    if (!file->IsOpened() || fseeko(file->file, (off_t)offset, origin) != 0)
        return CURL_SEEKFUNC_CANTSEEK;
    return CURL_SEEKFUNC_OK;
}
} // namespace

ftpWorkerCmdPut::~ftpWorkerCmdPut()
{
    CleanUp();
    curl_slist_free_all(m_postQuotes);
}

bool ftpWorkerCmdPut::Resumed() const
{
    // -1: continue after what the server holds (set by a pause).
    return m_job->resumePos != 0;
}

// Queues a command to run after the upload. A refused name or lack of memory sets m_quoteRefused
// and an error code and leaves the list as it was.
bool ftpWorkerCmdPut::AddPostQuote(const wxString &verb, const std::vector<wxString> &arguments)
{
    wxString line = BuildQuote(verb, arguments, IsSftp());
    if (line.empty()) {
        FTPLOG(FTL_ERROR, "Quote command %s with an unsafe name refused for job %u.", verb,
               m_job->jobNumber);
        m_quoteRefused = true;
        m_result = CURLE_URL_MALFORMAT;
        return false;
    }
    // Appending returns null on failure without freeing the old list, so the result is checked
    // before it replaces the member.
    curl_slist *list = curl_slist_append(m_postQuotes, (const char *)line.utf8_str());
    if (!list) {
        m_quoteRefused = true;
        m_result = CURLE_OUT_OF_MEMORY;
        return false;
    }
    m_postQuotes = list;
    return true;
}

void ftpWorkerCmdPut::BuildQuoteCommand()
{
    // Built from scratch each time, so a repeated set-up of the handle does not double the
    // commands.
    curl_slist_free_all(m_postQuotes);
    m_postQuotes = nullptr;
    const wxString &name = m_job->remoteName;
    bool temp = m_curlInfo->m_tempNameUpload;
    bool exists = m_job->conflict > 2;
    // In temporary-name mode the target is replaced only after the upload arrived, so a failed
    // upload never loses it; a resumed upload appends and never deletes.
    if (exists && !temp && !Resumed())
        AddQuoteLine("DELE", {name});
    if (temp) {
        // The leading asterisk tells libcurl to go on if the command fails, so a target that has
        // vanished meanwhile does not block the rename. For an existing a.txt the list is *DELE
        // a.txt, RNFR .#bf#a.txt, RNTO a.txt.
        if (exists)
            AddPostQuote("*DELE", {name});
        AddPostQuote("RNFR", {TempPrefix() + name});
        AddPostQuote("RNTO", {name});
    }
    if (m_job->options.load() & FTPOPT_SET_REMOTE_TIME) {
        struct stat info;
        wxDateTime time;
        if (::stat(m_job->localPath.utf8_str(), &info) == 0)
            time = wxDateTime((time_t)info.st_mtime);
        // If the local file cannot be read, the time stays invalid and no MFMT is queued.
        if (time.IsValid()) {
            FTPLOG(FTL_VERBOSE,
                   "Update timestamp in job %d (put): local=%s UTC, server timezone=%d",
                   (int)m_job->jobNumber, time.Format("%c", wxDateTime::UTC),
                   m_job->serverTimeZone);
            // Queued after the rename because it uses the final name. The time is UTC without
            // separators: 5 March 2024, 14:07:09 becomes 20240305140709.
            AddPostQuote("MFMT", {time.Format("%Y%m%d%H%M%S", wxDateTime::UTC), name});
        }
    }
}

void ftpWorkerCmdPut::BuildQuoteCommandSFTP()
{
    curl_slist_free_all(m_postQuotes);
    m_postQuotes = nullptr;
    // The SFTP commands carry the full path, as they do not run inside a changed folder the way
    // the FTP ones do.
    wxString folder = SftpFolder();
    const wxString &name = m_job->remoteName;
    bool temp = m_curlInfo->m_tempNameUpload;
    bool exists = m_job->conflict > 2;
    if (exists && !temp && !Resumed())
        AddQuoteLine("rm", {folder + name});
    if (temp) {
        // An SFTP rename does not replace an existing file.
        if (exists)
            AddPostQuote("*rm", {folder + name});
        AddPostQuote("rename", {folder + TempPrefix() + name, folder + name});
    }
}

bool ftpWorkerCmdPut::Exec()
{
    if (!AcceptRemoteName(m_job->remoteName))
        return false;
    // A conflict of 4 skips the remote check. Otherwise an answer of 1 fails the job before any
    // upload or delete command is sent.
    if (m_job->conflict != 4 && RemoteFileInfo(true) == 1) {
        m_job->updateState(ST_FAILED);
        m_result = -1;
        return false;
    }
    bool temp = m_curlInfo->m_tempNameUpload;
    wxString stored = temp ? TempPrefix() + m_job->remoteName : m_job->remoteName;
    // Only binary uploads resume: text mode may convert line ends, so the server's size need not
    // be a valid offset in the local file.
    bool binary = GetTransferMode() == TRANSFER_BINARY;
    // What the server holds decides where the upload continues: bytes handed to the socket
    // before a pause need not have been stored.
    int64_t resume = Resumed() && binary ? StoredSize(stored) : 0;
    // The size query can wait for seconds, so a stop may have come in meanwhile; StoredSize then
    // returned 0, which must not start an upload from the beginning.
    if (MustEnd() || m_job->getState() == ST_CANCELLED || m_job->getState() == ST_PAUSED) {
        m_result = CURLE_ABORTED_BY_CALLBACK;
        return Finish();
    }
    if (!ftpWorkerCmdBase::Exec())
        return Finish();
    CURL *curl = Curl();
    SetRequestUrl(m_job->remoteUrl, stored);
    CaptureReplies();
    // libcurl offers pre-quotes for FTP only. There they run after the change into the folder,
    // which is why the FTP commands can use bare names.
    if (IsSftp()) {
        curl_easy_setopt(curl, CURLOPT_QUOTE, m_quotes);
    } else {
        curl_easy_setopt(curl, CURLOPT_PREQUOTE, m_quotes);
    }
    curl_easy_setopt(curl, CURLOPT_DIRLISTONLY, 0L);
    if (resume > 0) {
        curl_easy_setopt(curl, CURLOPT_RESUME_FROM_LARGE, (curl_off_t)resume);
        FTPLOG(FTL_VERBOSE, "PUT resumed in job %d from position %lld for source file \"%s\".",
               (int)m_job->jobNumber, (long long)resume, m_job->localPath);
    }
    m_file.Close();
    m_file.name = m_job->localPath;
    m_file.job = m_job;
    struct stat info;
    // The type is tested before opening, because opening a folder for reading can succeed and a
    // pipe could block.
    if (::stat(m_job->localPath.utf8_str(), &info) != 0 || !S_ISREG(info.st_mode)
        || !m_file.Open("rb")) {
        FTPLOG(FTL_ERROR, "CURL upload failed: source file \"%s\" cannot be opened",
               m_job->localPath);
        m_job->updateState(ST_FAILED);
        m_result = -1;
        return Finish();
    }
    m_localSize = (int64_t)info.st_size;
    SetUploadSource();
    m_job->startTime = wxDateTime::UNow();
    m_result = m_curlInfo->Perform();
    KeepUploadFigures();
    if (m_result == CURLE_ABORTED_BY_CALLBACK) {
        curl_off_t sent = 0;
        curl_easy_getinfo(curl, CURLINFO_SIZE_UPLOAD_T, &sent);
        // Data flowed, so the target (or its temporary name) holds the first part: a later run
        // continues after what the server stored.
        if (sent > 0 && binary)
            m_job->resumePos = -1;
        FTPLOG(FTL_MESSAGE, "Upload for job %u aborted by user, set resumePos to %f.",
               m_job->jobNumber, (double)m_job->resumePos);
        return Finish();
    }
    if (m_result == CURLE_OK) {
        // The file is moved into place only if its size matched or could not be learned.
        if (VerifyStored(stored))
            RunPostQuotes();
        return Finish();
    }
    FTPLOG(FTL_WARNING, "Upload for job %u failed with code %d - %s.", m_job->jobNumber, m_result,
           GetEffectiveCurlUrl());
    // In temporary-name mode a 550 is taken as a refusal of that name, so the real name gets one
    // try.
    if (temp && m_replies.count(550))
        UploadUnderRealName();
    else if (GetFtpErrorCodeFromHeaders(&m_job->result) != -1)
        FTPLOG(FTL_WARNING, "%s", m_job->result);
    return Finish();
}

int64_t ftpWorkerCmdPut::StoredSize(const wxString &stored)
{
    // A server may still be storing what the stopped run sent (a session process that drains
    // its socket): the size counts once two answers a moment apart agree.
    int64_t last = RemoteSizeOf(stored);
    // Waits 5 times 50 ms between two queries, for at most 40 rounds or about 10 seconds of
    // waiting. Answers of 400, 900 and 900 return 900 after the second round. An absent file (-1)
    // skips the loop and gives 0.
    for (int round = 0; round < 40 && last > 0; ++round) {
        for (int step = 0; step < 5; ++step) {
            // Tested at every short step so that a cancel or pause takes effect quickly.
            if (MustEnd() || m_job->getState() == ST_CANCELLED || m_job->getState() == ST_PAUSED)
                return 0;
            wxMilliSleep(50);
        }
        int64_t now = RemoteSizeOf(stored);
        if (now == last)
            break;
        last = now;
    }
    return last > 0 ? last : 0;
}

void ftpWorkerCmdPut::SetUploadSource()
{
    CURL *curl = Curl();
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    // No post-quotes may run with the upload itself, or the rename would happen before the size
    // check.
    curl_easy_setopt(curl, CURLOPT_POSTQUOTE, (curl_slist *)nullptr);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, &ftpWorkerCmdBase::ReadFileCallback);
    curl_easy_setopt(curl, CURLOPT_READDATA, &m_file);
    curl_easy_setopt(curl, CURLOPT_SEEKFUNCTION, &SeekFileCallback);
    curl_easy_setopt(curl, CURLOPT_SEEKDATA, &m_file);
    // The full size is given even when resuming, as libcurl subtracts the offset itself: with 400
    // of 1000 bytes stored it sends 600.
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, (curl_off_t)m_localSize);
}

void ftpWorkerCmdPut::UploadUnderRealName()
{
    FTPLOG(FTL_WARNING, "Try to upload job %u without temp file.", m_job->jobNumber);
    // A fresh set-up of the handle (a check may have run on it); the whole file goes under the
    // real name from byte 0, whatever a temporary file held.
    if (!ftpWorkerCmdBase::Exec())
        return;
    CURL *curl = Curl();
    SetRequestUrl(m_job->remoteUrl, m_job->remoteName);
    CaptureReplies();
    curl_easy_setopt(curl, IsSftp() ? CURLOPT_QUOTE : CURLOPT_PREQUOTE, m_quotes);
    curl_easy_setopt(curl, CURLOPT_RESUME_FROM_LARGE, (curl_off_t)0);
    curl_easy_setopt(curl, CURLOPT_APPEND, 0L);
    curl_easy_setopt(curl, CURLOPT_NOBODY, 0L);
    SetUploadSource();
    // The file is still open from the first attempt, which may have read part of it.
    std::fseek(m_file.file, 0, SEEK_SET);
    m_replies.clear();
    m_result = m_curlInfo->Perform();
    KeepUploadFigures();
    if (m_result == CURLE_OK)
        VerifyStored(m_job->remoteName);
    else if (GetFtpErrorCodeFromHeaders(&m_job->result) != -1)
        FTPLOG(FTL_WARNING, "%s", m_job->result);
}

void ftpWorkerCmdPut::KeepUploadFigures()
{
    curl_easy_getinfo(Curl(), CURLINFO_SPEED_UPLOAD, &m_uploadSpeed);
    curl_easy_getinfo(Curl(), CURLINFO_SIZE_UPLOAD, &m_uploadSize);
}

bool ftpWorkerCmdPut::VerifyStored(const wxString &stored)
{
    // Converted line ends make the sizes differ legitimately in text mode, so nothing is compared.
    if (GetTransferMode() != TRANSFER_BINARY)
        return true;
    int64_t remote = RemoteSizeOf(stored);
    if (remote < 0) {
        FTPLOG(FTL_WARNING,
               "The server gave no size of \"%s\" for job %u; the upload is not checked.", stored,
               m_job->jobNumber);
        return true;
    }
    if (remote == m_localSize)
        return true;
    FTPLOG(FTL_ERROR, "Upload for job %u: the server holds %lld bytes of %lld.", m_job->jobNumber,
           (long long)remote, (long long)m_localSize);
    // For example, 990 bytes stored of 1000 turn a transfer that libcurl reported as good into a
    // failure.
    m_result = CURLE_PARTIAL_FILE;
    m_job->result = FtpWorkerEngine::ErrorMessage(CURLE_PARTIAL_FILE)
            + wxString::Format(_(" Additional information: %s."),
                               wxString::Format(_("the server holds %lld bytes of %lld"),
                                                (long long)remote, (long long)m_localSize));
    // A later run starts over: continuing a wrong file cannot make it right.
    m_job->resumePos = 0;
    // Only a temporary file is removed; after a mismatch under the real name the stored file
    // stays.
    if (m_curlInfo->m_tempNameUpload && stored != m_job->remoteName)
        RemovePartialUpload();
    m_job->updateState(ST_FAILED);
    return false;
}

void ftpWorkerCmdPut::RunPostQuotes()
{
    if (!m_postQuotes)
        return;
    if (!ftpWorkerCmdBase::Exec())
        return;
    CURL *curl = Curl();
    // The pointer is read after the set-up call because the builders free and rebuild this list.
    curl_easy_setopt(curl, CURLOPT_POSTQUOTE, m_postQuotes);
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    SetRequestUrl(m_job->remoteUrl, wxString());
    CaptureReplies();
    // Drops the upload's replies so that the codes tested below stem from these commands alone.
    m_replies.clear();
    m_result = m_curlInfo->Perform();
    curl_easy_setopt(curl, CURLOPT_NOBODY, 0L);
    if (m_result == CURLE_OK)
        return;
    FTPLOG(FTL_WARNING, "Commands after the upload of job %u failed with code %d.",
           m_job->jobNumber, m_result);
    // A 550 here points to a refused delete or rename, so the whole file is sent again under its
    // real name. That run sets m_result anew and can still make the job succeed.
    if (m_curlInfo->m_tempNameUpload && m_replies.count(550)) {
        UploadUnderRealName();
    } else if ((m_job->options.load() & FTPOPT_SET_REMOTE_TIME) && m_replies.count(500)) {
        m_job->result = _("The MFMT command for setting a modification time on the server is "
                          "probably not implemented. Disable this option in server settings and "
                          "try again.");
        FTPLOG(FTL_WARNING, "%s", m_job->result);
    } else if (GetFtpErrorCodeFromHeaders(&m_job->result) != -1) {
        FTPLOG(FTL_WARNING, "%s", m_job->result);
    }
}

// Ends the run by m_result alone. A failed refresh of the listing only clears the result text,
// because the upload itself succeeded.
bool ftpWorkerCmdPut::Finish()
{
    if (m_result != CURLE_OK) {
        FTPLOG(FTL_ERROR, "CURL upload final result is FAILED with code %d.", m_result);
        HeaderLogDump();
        return false;
    }
    if ((m_job->options.load() & FTPOPT_REFRESH_LISTING) && !GetDirListing(nullptr, wxString()))
        m_job->result.clear();
    return true;
}

bool ftpWorkerCmdPut::GetFeedback()
{
    // The figures of the upload itself: the size check and the commands after it ran later
    // on the same handle.
    m_job->speed = m_uploadSpeed;
    m_job->transferSize = m_uploadSize;
    return ftpWorkerCmdBase::GetFeedback();
}
