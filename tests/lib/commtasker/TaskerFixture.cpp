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
    Release();
    m_engine->CancelAllJobs();
    m_engine->ReleaseThreads(false);
    delete m_engine;
}

ServerInfo TestTasker::GetServer(int id)
{
    return id == server.IDServer ? server : ServerInfo();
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

std::vector<TaskRecorder::Call> TaskRecorder::Calls()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_calls;
}

int TaskRecorder::Updates()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_updates;
}
