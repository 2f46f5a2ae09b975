#pragma once

#include "FtpWorkerTypes.h"

#include <mutex>
#include <vector>
#include <wx/string.h>

// Chooses ASCII or Binary for AUTO jobs by file-name patterns ("*.txt;readme.*") and, when
// asked, by the file's first bytes. One instance for the process; its list is guarded.
class CAutoTransferModeManager
{
public:
    static CAutoTransferModeManager *GetInstance();
    // Clears the list; the instance itself lives for the process, so a worker asking at the
    // same moment never meets a destroyed object.
    static void ReleaseInstance();

    bool Init(const std::vector<wxString> &patterns);
    void Release();
    ETransferType GetTransferMode(const wxString &file, bool sniff) const;
    bool IsExtensionDefined(const wxString &file) const;
    bool IsTextFile(const wxString &file) const;
    bool GetFileInfo(const wxString &file, int &nonPrintable, int &examined, bool &binary) const;

private:
    CAutoTransferModeManager() = default;
    static bool Matches(const wxString &pattern, const wxString &name);

    mutable std::mutex m_mutex;
    std::vector<wxString> m_patterns;
    bool m_initialised = false;
};
