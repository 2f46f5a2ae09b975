#pragma once

#include "SettsBase.h"

#include <map>

// Where one window was and how large it was.
struct WindowInfo
{
    void Set(int winId, int top, int left, int width, int height);

    int wxID = -1;
    int topPos = 0;
    int leftPos = 0;
    int width = 0;
    int height = 0;
    int IDWin = -1;
};

// The window geometry records of one application ("tWindows"), one per window id.
class WindowsInfo : public SettsBase
{
public:
    WindowsInfo();
    ~WindowsInfo() override;

    static int GetSettingsType() { return 17; }

    void ReadFromDB();
    // The stored record of that window id, or null; valid until it is deleted.
    WindowInfo *GetWindowInfoByWinId(int winId);
    bool SaveWindowInfo(WindowInfo &record);
    bool DeleteWindowInfo(int winId);

private:
    bool m_loaded;
    std::map<int, WindowInfo> m_windows;
};
