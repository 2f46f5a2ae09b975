/*
 * Creates, resets and runs one libcurl easy handle, and switches between FTP's active and passive
 * data connections when a transfer fails before any data has moved. Handle creates the handle on
 * demand and marks it used, and Reset acts only after such use. Perform goes through Handle as
 * well. A mode that worked on a retry is kept in m_forcePort or m_forcePasv and applied to later
 * runs until Reset clears it.
 */
#include "FtpCurlInfo.h"

#include "CurlLibrary.h"
#include "FtpTrace.h"
#include "ThreadPoolMsg.h"

#include <csignal>
#include <mutex>

void FtpCurlInfo::GlobalInit()
{
    static std::once_flag once;
    // Constructors on other threads wait here until the first has finished, because
    // curl_global_init is not thread-safe in every libcurl build.
    std::call_once(once, [] {
        // A peer that closes its socket must not kill the process.
        std::signal(SIGPIPE, SIG_IGN);
        curl_global_init(CURL_GLOBAL_ALL);
    });
}

FtpCurlInfo::FtpCurlInfo(ThreadPoolMsg *poolMsg)
    : m_poolMsg(poolMsg)
{
    GlobalInit();
}

FtpCurlInfo::~FtpCurlInfo()
{
    CleanUp();
}

void FtpCurlInfo::Init()
{
    if (m_curl)
        return;
    m_curl = curl_easy_init();
    if (!m_curl) {
        const std::string reason = CurlLibrary::LoadError();
        FTPLOG(FTL_ERROR, "Failed to initialize CURL.%s",
               reason.empty() ? "" : (" " + reason).c_str());
    }
}

CURL *FtpCurlInfo::Handle()
{
    // The caller may set options through the returned pointer, so the next Reset has to do its
    // work again. The result is null when libcurl could not create a handle.
    m_fresh = false;
    if (!m_curl)
        Init();
    return m_curl;
}

void FtpCurlInfo::Reset()
{
    if (m_fresh || !m_curl)
        return;
    curl_easy_reset(m_curl);
    m_fresh = true;
    // The learned mode goes together with the options, so the next run starts in whatever mode its
    // caller sets up. m_autoPasvPort is kept.
    m_forcePasv = false;
    m_forcePort = false;
}

void FtpCurlInfo::CleanUp()
{
    if (!m_curl)
        return;
    curl_easy_cleanup(m_curl);
    m_curl = nullptr;
}

bool FtpCurlInfo::MovedNoBody()
{
    curl_off_t down = 0, up = 0;
    curl_easy_getinfo(m_curl, CURLINFO_SIZE_DOWNLOAD_T, &down);
    curl_easy_getinfo(m_curl, CURLINFO_SIZE_UPLOAD_T, &up);
    return down == 0 && up == 0;
}

CURLcode FtpCurlInfo::Perform()
{
    // A job that must end gets libcurl's abort code without the handle being touched.
    if (m_poolMsg && m_poolMsg->mustEnd())
        return CURLE_ABORTED_BY_CALLBACK;
    CURL *curl = Handle();
    if (m_forcePasv) {
        curl_easy_setopt(curl, CURLOPT_FTPPORT, (char *)nullptr);
    } else if (m_forcePort) {
        // "-" asks for active mode with the address of the control connection; switching EPRT off
        // leaves the plain PORT command.
        curl_easy_setopt(curl, CURLOPT_FTPPORT, "-");
        curl_easy_setopt(curl, CURLOPT_FTP_USE_EPRT, 0L);
    }
    CURLcode rc = curl_easy_perform(curl);
    // A mode switch only retries a run that moved no body byte, so a partial transfer is
    // never continued from the wrong place.
    if ((rc == CURLE_UPLOAD_FAILED || rc == CURLE_RECV_ERROR) && m_autoPasvPort && !m_forcePort
        && MovedNoBody()) {
        curl_easy_setopt(curl, CURLOPT_FTPPORT, "-");
        curl_easy_setopt(curl, CURLOPT_FTP_USE_EPRT, 0L);
        rc = curl_easy_perform(curl);
        // Only a retry that succeeded is remembered.
        m_forcePort = rc == CURLE_OK;
        FTPLOG(FTL_MESSAGE, "Forcing connection to use PORT option.");
    } else if (rc == CURLE_FTP_PORT_FAILED && m_autoPasvPort && !m_forcePasv && MovedNoBody()) {
        curl_easy_setopt(curl, CURLOPT_FTPPORT, (char *)nullptr);
        rc = curl_easy_perform(curl);
        m_forcePasv = rc == CURLE_OK;
        FTPLOG(FTL_MESSAGE, "Forcing connection to use PASSIVE option.");
    }
    return rc;
}
