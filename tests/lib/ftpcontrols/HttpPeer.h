#pragma once

#include <string>
#include <sys/types.h>

// The scriptable Python HTTP(S) peer, started on 127.0.0.1 with a port it picks itself.
class HttpPeer
{
public:
    HttpPeer() = default;
    ~HttpPeer() { stop(); }
    HttpPeer(const HttpPeer &) = delete;
    HttpPeer &operator=(const HttpPeer &) = delete;

    // tls: "cert,key" or empty. Answers false when the peer did not come up.
    bool start(const std::string &root, const std::string &tls = std::string());
    void stop();
    int port() const { return m_port; }
    std::string base() const;

private:
    pid_t m_pid = -1;
    int m_port = 0;
    bool m_tls = false;
};

// Byte i of the peer's generated content for a seed.
std::string GeneratedContent(size_t size, int seed);
// Byte i of the peer's /bytes content for a seed and modulus (NUL included).
std::string AnyBytes(size_t size, int seed, int mod = 256);
// A blocking GET through a plain socket-free curl call of the test itself.
std::string FetchText(const std::string &url);
