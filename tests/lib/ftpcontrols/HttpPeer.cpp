#include "HttpPeer.h"

#include "TestEnvironment.h"

#include <csignal>
#include <cstdio>
#include <curl/curl.h>
#include <sys/wait.h>
#include <unistd.h>

bool HttpPeer::start(const std::string &root, const std::string &tls)
{
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    std::string script = TestEnvironment::sourceDir() + "/tests/peers/http_server.py";
    m_pid = fork();
    if (m_pid == 0) {
        dup2(fds[1], 1);
        close(fds[0]);
        close(fds[1]);
        if (tls.empty())
            execl("/usr/bin/python3", "python3", script.c_str(), "--port", "0", "--root",
                  root.c_str(), (char *)nullptr);
        else
            execl("/usr/bin/python3", "python3", script.c_str(), "--port", "0", "--root",
                  root.c_str(), "--tls", tls.c_str(), (char *)nullptr);
        _exit(127);
    }
    close(fds[1]);
    FILE *out = fdopen(fds[0], "r");
    char line[128] = {0};
    bool ok = fgets(line, sizeof line, out) && sscanf(line, "PORT %d", &m_port) == 1;
    fclose(out);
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
