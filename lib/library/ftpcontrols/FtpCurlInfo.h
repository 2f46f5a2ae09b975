#pragma once

#include <curl/curl.h>
#include <wx/string.h>

class ThreadPoolMsg;

// The one libcurl easy handle of a worker thread, kept across jobs so that connections are
// reused; used only on that thread.
class FtpCurlInfo
{
public:
    explicit FtpCurlInfo(ThreadPoolMsg *poolMsg);
    ~FtpCurlInfo();
    FtpCurlInfo(const FtpCurlInfo &) = delete;
    FtpCurlInfo &operator=(const FtpCurlInfo &) = delete;

    void Init();
    // Restores libcurl's defaults when options were set since the last reset; the connection
    // stays open.
    void Reset();
    CURLcode Perform();
    // Closes the handle and its connection.
    void CleanUp();
    // The handle access rule: marks the holder used and creates the handle when needed.
    CURL *Handle();

    // libcurl is set up once per process before the first handle.
    static void GlobalInit();

    CURL *m_curl = nullptr;
    bool m_fresh = true;
    bool m_tempNameUpload = false;
    bool m_autoPasvPort = false;
    bool m_forcePasv = false;
    bool m_forcePort = false;
    ThreadPoolMsg *m_poolMsg = nullptr;
    // TLS trust anchors of every TLS job, handed down from the engine before each job.
    wxString m_caBundle;

private:
    bool MovedNoBody();
};
