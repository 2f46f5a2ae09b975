/*
 * Keeps a queue's tasks in a map of shared pointers and cancels them by posting a handler to the
 * task itself. The mutex covers just the map: each operation copies the pointers it needs,
 * unlocks, and only then touches the tasks.
 */
#include "CommTaskerList.h"

#include "CommTaskerDat.h"

#include <vector>
#include <wx/log.h>

CommTaskerList::CommTaskerList(CommTasker *owner)
    : m_owner(owner)
{ }

CommTaskerList::~CommTaskerList()
{
    Release();
}

long CommTaskerList::Append(CommTaskerDat *task)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    long id = ++m_lastId;
    // The id is set before the task enters the map, where other threads can find it.
    task->SetTaskId(id); // not shared yet: no lock needed
    m_tasks[id] = std::shared_ptr<CommTaskerDat>(task);
    return id;
}

std::shared_ptr<CommTaskerDat> CommTaskerList::GetTask(long id)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_tasks.find(id);
    return it == m_tasks.end() ? nullptr : it->second;
}

wxString CommTaskerList::GetTaskData(long id)
{
    std::shared_ptr<CommTaskerDat> task = GetTask(id);
    if (!task)
        return wxString();
    // Guards the task's result, not the list; the list mutex is already free again here.
    CommTaskerDat::ReadLock lock(task.get());
    return task->GetResultText();
}

void CommTaskerList::CancelTask(const std::shared_ptr<CommTaskerDat> &task)
{
    // As a handler of the task: a handler running now cancels it before it lets go. The
    // event keeps the task alive until it ran.
    CommTaskerDat *target = task.get();
    std::shared_ptr<CommTaskerDat> held = task;
    target->Post([held]() {
        held->CancelTransfer(0);
        held->SetState(ST_CANCELLED);
    });
}

void CommTaskerList::Cancel(long id)
{
    std::shared_ptr<CommTaskerDat> task = GetTask(id);
    if (task)
        CancelTask(task);
}

void CommTaskerList::CancelAll()
{
    // Cancelling from a copy keeps the non-recursive mutex free, so code reached through Post may
    // call this list without deadlocking.
    std::vector<std::shared_ptr<CommTaskerDat>> tasks;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto &entry : m_tasks)
            tasks.push_back(entry.second);
    }
    for (auto &task : tasks)
        CancelTask(task);
}

void CommTaskerList::Delete(long id)
{
    // Declared outside the locked block so that the last reference cannot be dropped, and the task
    // destroyed, under the mutex.
    std::shared_ptr<CommTaskerDat> task;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_tasks.find(id);
        if (it == m_tasks.end())
            return;
        task = it->second;
        m_tasks.erase(it);
    }
    wxLogDebug("CommTaskerList::Delete task: %ld", id);
    CancelTask(task);
}

void CommTaskerList::Release()
{
    // Must precede the swap, since CancelAll finds the tasks through m_tasks.
    CancelAll();
    std::map<long, std::shared_ptr<CommTaskerDat>> tasks;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        tasks.swap(m_tasks);
    }
    tasks.clear();
}

size_t CommTaskerList::GetCount()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_tasks.size();
}
