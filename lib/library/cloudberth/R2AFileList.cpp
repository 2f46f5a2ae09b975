#include "R2AFileList.h"

#include <atomic>
#include <wx/log.h>

R2AFileList::~R2AFileList()
{
    Release();
}

void R2AFileList::AddFileItem(FileItem *item)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_items.push_back(item);
    wxLogDebug("Added item %s to filelist, current size is: %d", item->GetFullName(),
               (int)m_items.size());
}

void R2AFileList::Release()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    for (FileItem *item : m_items)
        delete item;
    m_items.clear();
}

void R2AFileList::CalculateCummulative()
{
    m_cumulative.clear();
    m_cumulative.push_back((int64_t)m_byteTotal);
    for (auto it = m_items.rbegin(); it != m_items.rend(); ++it) {
        FileItem *item = *it;
        if (!item || (item->kind != R2A_FILE && item->kind != R2A_BUFFER))
            continue;
        m_cumulative.push_back(m_cumulative.back() - (int64_t)item->GetSize());
        wxLogDebug("Position: %d - value: %lld, file: %s", (int)m_cumulative.size() - 1,
                   (long long)m_cumulative.back(), item->GetFullName());
    }
    m_position = (int)m_cumulative.size() - 1;
}

unsigned R2AFileList::GetCount(bool pendingOnly)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!pendingOnly)
        return (unsigned)m_items.size();
    unsigned count = 0;
    for (FileItem *item : m_items)
        if (item && item->IsPending())
            ++count;
    return count;
}

int64_t R2AFileList::GetCumulativeUploadedCount()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_cumulative.empty() || m_position < 0 || m_position >= (int)m_cumulative.size())
        return 0;
    return m_cumulative[m_position];
}

void R2AFileList::UpdateJobNumbers(EFileItemState from, unsigned long job, EFileItemState to)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    for (FileItem *item : m_items) {
        if (!item || item->state != from)
            continue;
        item->jobNumber = (uint32_t)job;
        if (to != 0)
            item->SetState(to, 0);
    }
}

void R2AFileList::SetOriginalJobNumbers(unsigned long job)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    for (FileItem *item : m_items)
        if (item)
            item->manifestJob = (uint32_t)job;
}

void R2AFileList::UpdateStateAndError(unsigned long job, EFileItemState state, int error)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    for (FileItem *item : m_items)
        if (item && item->jobNumber == job)
            item->SetState(state, error);
}

void R2AFileList::SetErrorById(unsigned long id, int error)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (FileItem *item = ItemById(id))
        item->SetError(error);
}

void R2AFileList::SetError(unsigned long job, int error)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (FileItem *item = ItemByJob(job))
        item->SetError(error);
}

bool R2AFileList::FindFileItemById(unsigned long id, position *out)
{
    for (auto it = m_items.begin(); it != m_items.end(); ++it) {
        if (*it && (*it)->id == id) {
            *out = it;
            return true;
        }
    }
    return false;
}

bool R2AFileList::FindFileItemByJob(unsigned long job, position *out)
{
    for (auto it = m_items.begin(); it != m_items.end(); ++it) {
        if (*it && (*it)->jobNumber == job) {
            *out = it;
            return true;
        }
    }
    return false;
}

FileItem *R2AFileList::ItemById(unsigned long id)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    position it;
    return FindFileItemById(id, &it) ? *it : nullptr;
}

FileItem *R2AFileList::ItemByJob(unsigned long job)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    position it;
    return FindFileItemByJob(job, &it) ? *it : nullptr;
}

void R2AFileList::SetReasonById(unsigned long id, int code, int severity, const wxString &text)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (FileItem *item = ItemById(id))
        item->SetReason(code, severity, text);
}

void R2AFileList::SetReasonByJob(unsigned long job, int code, int severity, const wxString &text)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (FileItem *item = ItemByJob(job))
        item->SetReason(code, severity, text);
}

wxString R2AFileList::GetReasonDescr(unsigned long id)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    FileItem *item = ItemById(id);
    if (!item || item->reasonCode == 0)
        return wxString();
    wxString word = item->reasonSeverity == 1 ? _("Warning") : _("Error");
    return word + " \"" + item->GetFullName() + "\": " + item->reasonText;
}

bool R2AFileList::Remove(position where)
{
    FileItem *item = *where;
    if (item && item->kind == R2A_FILE && m_position > 0)
        --m_position;
    m_items.erase(where);
    delete item;
    return true;
}

bool R2AFileList::RemoveFileItemById(unsigned long id)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    position it;
    return FindFileItemById(id, &it) && Remove(it);
}

bool R2AFileList::RemoveFileItemByJob(unsigned long job)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    position it;
    return FindFileItemByJob(job, &it) && Remove(it);
}

unsigned long R2AFileList::UniqueId()
{
    static std::atomic<unsigned long> counter {0};
    return ++counter;
}
