#include "HttpPeer.h"

#include "TestEnvironment.h"

#include <csignal>
#include <cstdio>
#include <curl/curl.h>
#include <sys/wait.h>
#include <unistd.h>

bool HttpPeer::start(const std::string &root, const std::string &tls)
{
    std::vector<std::string> args = {"--port", "0", "--root", root};
    if (!tls.empty())
        args.insert(args.end(), {"--tls", tls});
    bool ok = TestEnvironment::startPeerScript("http_server.py", args, m_pid, m_port);
    m_tls = !tls.empty();
    return ok;
}

void HttpPeer::stop()
{
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }
    m_pid = -1;
}

std::string HttpPeer::base() const
{
    return std::string(m_tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(m_port);
}

std::string GeneratedContent(size_t size, int seed)
{
    std::string out(size, '\0');
    for (size_t i = 0; i < size; ++i)
        out[i] = (char)(33 + ((i * 31 + (size_t)seed * 7) % 90));
    return out;
}

std::string AnyBytes(size_t size, int seed, int mod)
{
    std::string out(size, '\0');
    for (size_t i = 0; i < size; ++i)
        out[i] = (char)((i * 31 + (size_t)seed * 7) % (size_t)mod);
    return out;
}

namespace {
size_t collect(char *data, size_t size, size_t count, void *out)
{
    static_cast<std::string *>(out)->append(data, size * count);
    return size * count;
}
} // namespace

std::string FetchText(const std::string &url)
{
    std::string body;
    CURL *curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    if (url.rfind("https", 0) == 0 || url.find("/stats") != std::string::npos) {
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 0L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 0L);
    }
    curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    return body;
}
