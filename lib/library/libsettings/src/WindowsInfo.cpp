/*
 * Remembers position and size of an application's windows, cached in a map by window id and backed
 * by one table. Two ids are in play: wxID is the key callers use, while IDWin names the table row
 * for updates and deletes. The table is read on first use, and a change reaches the map only after
 * its SQL statement succeeded.
 */
#include "WindowsInfo.h"

#include "IntToStr.h"
#include "SharedSettsDB.h"
#include "SqlWrapBuffer.h"

#include <list>

namespace {
const char *const kTable = "tWindows";
}

void WindowInfo::Set(int winId, int top, int left, int w, int h)
{
    wxID = winId;
    topPos = top;
    leftPos = left;
    width = w;
    height = h;
}

WindowsInfo::WindowsInfo()
    : m_loaded(false)
{ }

WindowsInfo::~WindowsInfo()
{
    m_windows.clear();
}

void WindowsInfo::ReadFromDB()
{
    if (m_loaded || !m_db)
        return;
    m_windows.clear();
    SqlWrapBuffer sql;
    sql.format("SELECT * FROM %s WHERE %s=%d", kTable, "IDApp", m_appId);
    bool ran = m_db->ExecQuery(kTable, static_cast<const char *>(sql));
    while (ran && !m_db->EndOfQuery()) {
        WindowInfo info;
        info.IDWin = m_db->GetIntFieldQuery("IDWin", 0);
        info.wxID = m_db->GetIntFieldQuery("wxID", 0);
        info.topPos = m_db->GetIntFieldQuery("topPos", 0);
        info.leftPos = m_db->GetIntFieldQuery("leftPos", 0);
        info.width = m_db->GetIntFieldQuery("width", 0);
        info.height = m_db->GetIntFieldQuery("height", 0);
        // Should two rows share a wxID, the one read later replaces the earlier in the map.
        m_windows[info.wxID] = info;
        m_db->NextRowQuery();
    }
    m_db->FinalizeQuery();
    // A failed query leaves the flag false, so the next use reads again.
    m_loaded = ran;
}

// The pointer leads to the cached record, so changes made through it stay in memory until
// SaveWindowInfo is called. Map elements do not move when others are added or erased.
WindowInfo *WindowsInfo::GetWindowInfoByWinId(int winId)
{
    ReadFromDB();
    auto it = m_windows.find(winId);
    return it == m_windows.end() ? nullptr : &it->second;
}

bool WindowsInfo::SaveWindowInfo(WindowInfo &record)
{
    ReadFromDB();
    if (!m_db)
        return false;
    std::list<std::string> fields {"IDApp", "wxID", "topPos", "leftPos", "width", "height"};
    std::list<std::string> values {IntToStr(m_appId),       IntToStr(record.wxID),
                                   IntToStr(record.topPos), IntToStr(record.leftPos),
                                   IntToStr(record.width),  IntToStr(record.height)};
    auto it = m_windows.find(record.wxID);
    if (it != m_windows.end()) {
        SqlWrapBuffer condition;
        // The row is found by the cached IDWin, not by the one in record, so a caller may pass a
        // freshly filled record with IDWin still -1.
        condition.format("%s=%d", "IDWin", it->second.IDWin);
        if (!m_db->UpdateTable(kTable, fields, values, static_cast<const char *>(condition)))
            return false;
        it->second.Set(record.wxID, record.topPos, record.leftPos, record.width, record.height);
        return true;
    }
    if (!m_db->InsertIntoTable(kTable, fields, values))
        return false;
    // Set before the copy into the map, because later updates and deletes take the row id from
    // there.
    record.IDWin = m_db->LastRowId();
    m_windows[record.wxID] = record;
    return true;
}

bool WindowsInfo::DeleteWindowInfo(int winId)
{
    ReadFromDB();
    auto it = m_windows.find(winId);
    if (it == m_windows.end() || !m_db)
        return false;
    SqlWrapBuffer sql;
    sql.format("DELETE FROM %s WHERE %s=%d", kTable, "IDWin", it->second.IDWin);
    if (!m_db->ExecDML(sql))
        return false;
    m_windows.erase(it);
    return true;
}
