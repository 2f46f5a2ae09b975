#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <wx/string.h>

class CommTasker;
class CommTaskerDat;

// The tasks of one queue under ids from 1, never reused. One mutex guards the map; tasks are
// shared so a handler running on a worker keeps its task alive after it was deleted here.
class CommTaskerList
{
public:
    explicit CommTaskerList(CommTasker *owner);
    ~CommTaskerList();
    CommTaskerList(const CommTaskerList &) = delete;
    CommTaskerList &operator=(const CommTaskerList &) = delete;

    // Takes ownership; returns the task's new id.
    long Append(CommTaskerDat *task);
    std::shared_ptr<CommTaskerDat> GetTask(long id);
    wxString GetTaskData(long id);
    void Cancel(long id);
    void CancelAll();
    // Unlists the task, then cancels it; it is destroyed when the last user lets it go.
    void Delete(long id);
    void Release();
    size_t GetCount();

private:
    static void CancelTask(const std::shared_ptr<CommTaskerDat> &task);

    CommTasker *m_owner;
    std::mutex m_mutex;
    std::map<long, std::shared_ptr<CommTaskerDat>> m_tasks;
    long m_lastId = 0;
};
