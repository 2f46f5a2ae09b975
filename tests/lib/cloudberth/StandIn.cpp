#include "StandIn.h"

#include "FtpWorkerEngine.h"
#include "JsonHelper.h"
#include "TestEnvironment.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// The password holds "@", ":" and "/" so that escaping mistakes show up. Basic authentication
// splits at the first colon, so the password may contain one but the user name may not.
const char *const kTestUser = "u@example.com";
const char *const kTestPassword = "p@ss:w/rd";

namespace {
bool MakeCa(const std::string &dir)
{
    TestEnvironment::writeFile(dir + "/san.cnf", "subjectAltName=IP:127.0.0.1,DNS:localhost\n");
    std::string q = " >/dev/null 2>&1";
    return TestEnvironment::run("cd " + dir
                                + " && openssl req -x509 -newkey rsa:2048 -nodes -days 2 "
                                  "-subj /CN=TestCA -keyout ca.key -out ca.pem"
                                + q)
            == 0
            && TestEnvironment::run("cd " + dir
                                    + " && openssl req -newkey rsa:2048 -nodes -subj "
                                      "/CN=127.0.0.1 -keyout server.key -out server.csr"
                                    + q)
            == 0
            && TestEnvironment::run("cd " + dir
                                    + " && openssl x509 -req -in server.csr -CA ca.pem -CAkey "
                                      "ca.key -CAcreateserial -days 2 -extfile san.cnf -out "
                                      "server.pem"
                                    + q)
            == 0;
}
} // namespace

bool StandIn::start(bool tls)
{
    m_tls = tls;
    m_state = TestEnvironment::makeTempDir("standin");
    // Port 0 asks the system for a free port, so parallel runs don't collide. base() is meaningful
    // only after startPeerScript has filled in m_port.
    std::vector<std::string> args = {"--port", "0", "--state", m_state};
    if (tls) {
        std::string dir = TestEnvironment::makeTempDir("ca");
        if (!MakeCa(dir))
            return false;
        m_ca = dir + "/ca.pem";
        args.insert(args.end(), {"--tls", dir + "/server.pem," + dir + "/server.key"});
    }
    return TestEnvironment::startPeerScript("hosted_standin.py", args, m_pid, m_port);
}

void StandIn::stop()
{
    // The check matters because kill with pid -1 would signal every process the user may signal.
    // Resetting m_pid lets the destructor call stop() again after an explicit stop, and waitpid
    // reaps the child so no zombie remains.
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }
    m_pid = -1;
}

std::string StandIn::base() const
{
    return std::string(m_tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(m_port);
}

bool StandIn::startForTestUser()
{
    if (!start())
        return false;
    Json::Value behaviour(Json::objectValue);
    behaviour["user"] = kTestUser;
    behaviour["password"] = kTestPassword;
    setBehaviour(behaviour);
    return true;
}

void StandIn::setBehaviour(const Json::Value &behaviour)
{
    std::string tmp = m_state + "/behaviour.json.tmp";
    TestEnvironment::writeFile(tmp, JsonHelper::WriteJsonToString(behaviour));
    // Renaming within one directory replaces the file in a single step, so the peer reads either
    // the old behaviour or the complete new one.
    std::rename(tmp.c_str(), (m_state + "/behaviour.json").c_str());
}

// Reads the whole file again on each call, one JSON document per line, so the result is a snapshot
// and later requests need another call.
std::vector<Json::Value> StandIn::requests() const
{
    std::vector<Json::Value> out;
    for (const std::string &line :
         TestEnvironment::splitLines(TestEnvironment::readFile(m_state + "/requests.jsonl")))
        if (!line.empty())
            out.push_back(JsonHelper::ReadStringToJson(line));
    return out;
}

std::vector<Json::Value> StandIn::messages(int messageId) const
{
    std::vector<Json::Value> out;
    for (const Json::Value &request : requests()) {
        const Json::Value &message = request["message"];
        // The type checks come first because jsoncpp throws when a non-object is indexed by name
        // or a non-number is read as an int. What gets returned is the whole request, not just its
        // message.
        if (message.isObject() && message["message_id"].isInt()
            && message["message_id"].asInt() == messageId)
            out.push_back(request);
    }
    return out;
}

std::vector<Json::Value> StandIn::puts() const
{
    std::vector<Json::Value> out;
    for (const Json::Value &request : requests())
        if (request["method"].asString() == "PUT")
            out.push_back(request);
    return out;
}

std::string StandIn::remote(const std::string &path) const
{
    return m_state + "/remote/" + path;
}

// ---- recorder ----

void ClientRecorder::Attach(Rudi2Vez &client)
{
    // The recorder's own address is the callback data, so it must stay in place and outlive the
    // callbacks.
    client.SetCallbacks(&OnConnect, &OnTransaction, &OnFinished, this, &OnOutput, &OnStatus);
}

void ClientRecorder::Add(const char *kind, int code, unsigned long job, const wxString &text)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.push_back(Call {kind, code, job, std::string(text.utf8_str())});
    m_changed.notify_all();
}

void ClientRecorder::OnConnect(R2A_RESULTCODE code, unsigned long job, const wxString &text,
                               void *d)
{
    static_cast<ClientRecorder *>(d)->Add("connect", code, job, text);
}

void ClientRecorder::OnTransaction(R2A_RESULTCODE code, unsigned long job, const wxString &text,
                                   void *d)
{
    static_cast<ClientRecorder *>(d)->Add("transaction", code, job, text);
}

void ClientRecorder::OnFinished(R2A_RESULTCODE code, unsigned long job, const wxString &text,
                                void *d)
{
    static_cast<ClientRecorder *>(d)->Add("finished", code, job, text);
}

void ClientRecorder::OnOutput(R2A_RESULTCODE code, unsigned long job, const wxString &text, void *d)
{
    static_cast<ClientRecorder *>(d)->Add("output", code, job, text);
}

void ClientRecorder::OnStatus(int code, unsigned long job, const wxString &text, void *d)
{
    static_cast<ClientRecorder *>(d)->Add("status", code, job, text);
}

std::vector<ClientRecorder::Call> ClientRecorder::Calls()
{
    // Returns a copy, so callers can walk the list without the lock while further callbacks
    // arrive.
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_calls;
}

// A code of -1000, the default, matches any code; otherwise kind and code must both match.
std::vector<ClientRecorder::Call> ClientRecorder::Of(const std::string &kind, int code)
{
    std::vector<Call> out;
    for (const Call &call : Calls())
        if (call.kind == kind && (code == -1000 || call.code == code))
            out.push_back(call);
    return out;
}

bool ClientRecorder::WaitFor(const std::string &kind, int code, int seconds)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // The predicate is tested before the first wait, so a call recorded earlier counts at once. It
    // walks m_calls directly, because Calls() would lock the mutex already held here.
    return m_changed.wait_for(lock, std::chrono::seconds(seconds), [&] {
        for (const Call &call : m_calls)
            if (call.kind == kind && (code == -1000 || call.code == code))
                return true;
        return false;
    });
}

// Polls every 20 ms for conditions that no callback announces, such as the client's state. No lock
// is held, so the condition may use the recorder. The last check after the deadline catches a
// change made during the final sleep.
bool ClientRecorder::WaitUntil(const std::function<bool()> &done, int seconds)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
}

std::string ClientRecorder::AllText()
{
    std::string out;
    for (const Call &call : Calls())
        out += call.kind + " " + std::to_string(call.code) + " " + call.text + "\n";
    return out;
}

// ---- connected client ----

ConnectedClient::ConnectedClient(StandIn &standIn, bool json, bool freesJobs)
    : engine(new FtpWorkerEngine)
    , peer(standIn)
{
    if (!standIn.caFile().empty())
        engine->SetCaBundle(wxString::FromUTF8(standIn.caFile()));
    client.SetFtpWorker(engine, "PWR");
    recorder.Attach(client);
    R2AConfig config;
    config.resultAsJson = json;
    config.clientFreesFileJobs = freesJobs;
    config.serverId = 3;
    config.allowLoopbackHttp = standIn.caFile().empty();
    client.Config(config);
}

ConnectedClient::~ConnectedClient()
{
    // Members are destroyed only after this body, so the client still exists when the engine is
    // deleted. It must therefore be stopped and detached first.
    client.AbortFurtherProcessing();
    client.ClearFtpWorker();
    delete engine;
}

bool ConnectedClient::Connect()
{
    int job = client.Connect(wxString::FromUTF8(peer.base()), wxString::FromUTF8(kTestUser),
                             wxString::FromUTF8(kTestPassword), "basic", 1);
    // A job that couldn't start fails immediately. A refused login records no successful
    // "connect", so it returns false only after the 30 second default.
    return job > 0 && recorder.WaitFor("connect", 0);
}
