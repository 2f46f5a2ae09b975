#pragma once

#include "Rudi2Vez.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <vector>

#include <json/json.h>

// The hosted-service stand-in (tests/peers/hosted_standin.py) on 127.0.0.1, https with a
// throw-away test CA unless plain http is asked for.
class StandIn
{
public:
    StandIn() = default;
    ~StandIn() { stop(); }
    StandIn(const StandIn &) = delete;
    StandIn &operator=(const StandIn &) = delete;

    bool start(bool tls = true);
    // Starts it (https) accepting only the test user and password.
    bool startForTestUser();
    void stop();
    std::string base() const;
    int port() const { return m_port; }
    const std::string &state() const { return m_state; }
    const std::string &caFile() const { return m_ca; }
    // Behaviour of the next requests (written to behaviour.json).
    void setBehaviour(const Json::Value &behaviour);
    // Every request recorded so far.
    std::vector<Json::Value> requests() const;
    // The recorded requests that carried a message with this id.
    std::vector<Json::Value> messages(int messageId) const;
    std::vector<Json::Value> puts() const;
    // A file under the stand-in's storage (remote/<slug>/<path>).
    std::string remote(const std::string &path) const;

private:
    pid_t m_pid = -1;
    int m_port = 0;
    bool m_tls = true;
    std::string m_state;
    std::string m_ca;
};

// Everything the client reported through its callbacks, in order.
class ClientRecorder
{
public:
    struct Call
    {
        std::string kind; // connect, transaction, finished, output, status
        int code;
        unsigned long job;
        std::string text;
    };

    void Attach(Rudi2Vez &client);
    std::vector<Call> Calls();
    std::vector<Call> Of(const std::string &kind, int code = -1000);
    // Waits until a call of that kind (and code) was recorded.
    bool WaitFor(const std::string &kind, int code, int seconds = 30);
    bool WaitUntil(const std::function<bool()> &done, int seconds = 30);
    std::string AllText();

private:
    static void OnConnect(R2A_RESULTCODE code, unsigned long job, const wxString &text, void *d);
    static void OnTransaction(R2A_RESULTCODE code, unsigned long job, const wxString &text,
                              void *d);
    static void OnFinished(R2A_RESULTCODE code, unsigned long job, const wxString &text, void *d);
    static void OnOutput(R2A_RESULTCODE code, unsigned long job, const wxString &text, void *d);
    static void OnStatus(int code, unsigned long job, const wxString &text, void *d);
    void Add(const char *kind, int code, unsigned long job, const wxString &text);

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Call> m_calls;
};

// A client with its own engine trusting the stand-in's CA, connected as the test user.
struct ConnectedClient
{
    explicit ConnectedClient(StandIn &standIn, bool json = true, bool freesJobs = true);
    ~ConnectedClient();
    bool Connect();
    FtpWorkerEngine *engine;
    Rudi2Vez client;
    ClientRecorder recorder;
    StandIn &peer;
};

extern const char *const kTestUser;
extern const char *const kTestPassword;
