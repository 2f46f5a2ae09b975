/*
 * Gives the tests a queue with its own engine and one server record, and a recorder that turns
 * task callbacks into something a test can wait for. Callbacks store their data under a mutex and
 * wake the waiters, which check all stored calls, so one that came before the wait still counts.
 * Attach a task before running it, and keep the recorder alive until the queue is gone.
 */
#include "TaskerFixture.h"

#include "FtpWorkerEngine.h"

TestTasker::TestTasker(const std::string &caBundle)
    : m_engine(new FtpWorkerEngine(1))
{
    if (!caBundle.empty())
        m_engine->SetCaBundle(wxString::FromUTF8(caBundle));
}

TestTasker::~TestTasker()
{
    // Release runs here because the base destructor could no longer reach this class's overrides,
    // GetFtpEngine among them. The engine is deleted last, after its jobs are cancelled and its
    // threads released.
    Release();
    m_engine->CancelAllJobs();
    m_engine->ReleaseThreads(false);
    delete m_engine;
}

ServerInfo TestTasker::GetServer(int id)
{
    // An id other than the current record's gives a default-built record: after UseFtpPeer, 1
    // finds the server and 2 does not.
    return id == server.IDServer ? server : ServerInfo();
}

void TestTasker::UseFtpPeer(int port)
{
    server.IDServer = 1;
    server.Protocol = PROT_FTP;
    server.Url = "127.0.0.1";
    server.port = port;
    // User and password contain @, : and /, which have a meaning of their own inside a URL.
    server.ServerUser = "u@x";
    server.ServerPass = "p@ss:w/rd";
    server.comment.clear();
}

void TestTasker::UseHostedPeer(const std::string &base, const std::string &user,
                               const std::string &password)
{
    server.IDServer = 3;
    server.Protocol = PROT_CLOUDBERTH;
    server.Url = base;
    server.ServerName = user;
    server.ServerUser = user;
    server.ServerPass = password;
}

CommTaskerDat *TestTasker::MakeTask(int type, const wxString &folder, const wxString &name)
{
    CommTaskerDat *task = CreateTaskDat(type, &server, nullptr, nullptr, -1);
    if (task)
        task->SetRemote(folder, name);
    return task;
}

void TaskRecorder::Attach(CommTasker &queue, CommTaskerDat *task)
{
    if (tasker != &queue) // late callbacks of earlier tasks read it
        tasker = &queue;
    task->SetCallbacks(&TaskRecorder::OnUpdate, &TaskRecorder::OnFinished, this);
}

void TaskRecorder::OnUpdate(long, unsigned long, void *user)
{
    TaskRecorder *self = static_cast<TaskRecorder *>(user);
    std::lock_guard<std::mutex> lock(self->m_mutex);
    ++self->m_updates;
    self->m_changed.notify_all();
}

void TaskRecorder::OnFinished(long task, int value, void *user)
{
    TaskRecorder *self = static_cast<TaskRecorder *>(user);
    // -1 stays when the task has already left the list; such a call can never satisfy WaitFinal.
    // The task's mutex is released before m_mutex is taken, so the two are not nested here.
    int state = -1;
    if (std::shared_ptr<CommTaskerDat> held = self->tasker->GetTask(task)) {
        std::lock_guard<std::recursive_mutex> taskLock(held->Mutex());
        state = held->GetState();
    }
    std::lock_guard<std::mutex> lock(self->m_mutex);
    self->m_calls.push_back({task, value, state});
    self->m_changed.notify_all();
}

bool TaskRecorder::WaitFor(const std::function<bool(const std::vector<Call> &)> &done, int seconds)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // The condition runs with m_mutex held, so it must not call Calls, Values or Updates, which
    // lock it again. False means the time ran out.
    return m_changed.wait_for(lock, std::chrono::seconds(seconds), [&]() { return done(m_calls); });
}

bool TaskRecorder::WaitFinal(long task, int seconds)
{
    return WaitFor(
            [task](const std::vector<Call> &calls) {
                for (const Call &call : calls)
                    if (call.task == task && call.state >= ST_DONE)
                        return true;
                return false;
            },
            seconds);
}

bool TaskRecorder::WaitResults(long task, int count, int seconds)
{
    return WaitFor(
            [task, count](const std::vector<Call> &calls) {
                int results = 0;
                for (const Call &call : calls)
                    results += call.task == task && call.value >= 0 ? 1 : 0;
                // The number must match exactly: values 0, 1 and -1 make two results.
                return results == count;
            },
            seconds);
}

std::vector<TaskRecorder::Call> TaskRecorder::Calls()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_calls;
}

std::vector<long> TaskRecorder::Values(long task)
{
    std::vector<long> values;
    for (const Call &call : Calls())
        if (call.task == task)
            values.push_back(call.value);
    return values;
}

long TaskRecorder::RunToEnd(CommTasker &queue, CommTaskerDat *task)
{
    Attach(queue, task);
    if (!queue.ExecTask(task))
        return 0;
    long id = queue.GetExecResult(nullptr);
    // A timeout fails the test, yet the id is still returned, so the caller can go on to look at
    // the task.
    EXPECT_TRUE(WaitFinal(id)) << "task " << id << " did not end";
    return id;
}

int TaskRecorder::Updates()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_updates;
}
