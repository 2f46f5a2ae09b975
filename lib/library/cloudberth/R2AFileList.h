#pragma once

#include "FileItem.h"

#include <cstdint>
#include <list>
#include <mutex>
#include <vector>
#include <wx/string.h>

class Rudi2Vez;

// The items of one run with their own recursive mutex (answers change the list on the
// engine's worker thread while the run was started on the caller's thread).
class R2AFileList
{
public:
    typedef std::list<FileItem *>::iterator position;

    explicit R2AFileList(Rudi2Vez *owner = nullptr)
        : m_owner(owner)
    { }
    virtual ~R2AFileList();
    R2AFileList(const R2AFileList &) = delete;
    R2AFileList &operator=(const R2AFileList &) = delete;

    virtual void FillList(const wxString &text, const wxString &relPath) { }

    void AddFileItem(FileItem *item);
    void Release();
    void CalculateCummulative();
    unsigned GetCount(bool pendingOnly);
    int64_t GetCumulativeUploadedCount();
    void UpdateJobNumbers(EFileItemState from, unsigned long job, EFileItemState to);
    void SetOriginalJobNumbers(unsigned long job);
    void UpdateStateAndError(unsigned long job, EFileItemState state, int error);
    void SetErrorById(unsigned long id, int error);
    void SetError(unsigned long job, int error);
    bool FindFileItemById(unsigned long id, position *out);
    bool FindFileItemByJob(unsigned long job, position *out);
    // The item or null; the pointer is used under the list's lock or on the worker thread.
    FileItem *ItemById(unsigned long id);
    FileItem *ItemByJob(unsigned long job);
    void SetReasonById(unsigned long id, int code, int severity, const wxString &text);
    void SetReasonByJob(unsigned long job, int code, int severity, const wxString &text);
    wxString GetReasonDescr(unsigned long id);
    bool RemoveFileItemById(unsigned long id);
    bool RemoveFileItemByJob(unsigned long job);
    static unsigned long UniqueId();

    std::recursive_mutex &Mutex() { return m_mutex; }
    std::list<FileItem *> &Items() { return m_items; }
    size_t Size() const { return m_items.size(); }
    uint64_t ByteTotal() const { return m_byteTotal; }
    Rudi2Vez *Owner() const { return m_owner; }

protected:
    bool Remove(position where);

    std::recursive_mutex m_mutex;
    Rudi2Vez *m_owner;
    uint64_t m_byteTotal = 0;
    int m_position = 0;
    std::list<FileItem *> m_items;
    std::vector<int64_t> m_cumulative;
};
