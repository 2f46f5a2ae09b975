/*
 * Chooses between ASCII and binary transfer for a file. The name is tried against the configured
 * patterns first; if none fits and sniffing is allowed, the start of the file's content decides.
 * Before Init and after Release the answer is binary. One shared instance holds the patterns,
 * guarded by a mutex.
 */
#include "AutoTransferModeManager.h"

#include "FtpTrace.h"

#include <cctype>
#include <cstdio>
#include <wx/filename.h>

CAutoTransferModeManager *CAutoTransferModeManager::GetInstance()
{
    static CAutoTransferModeManager instance;
    return &instance;
}

void CAutoTransferModeManager::ReleaseInstance()
{
    GetInstance()->Release();
}

bool CAutoTransferModeManager::Init(const std::vector<wxString> &patterns)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_patterns = patterns;
    m_initialised = true;
    return true;
}

void CAutoTransferModeManager::Release()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_patterns.clear();
    m_initialised = false;
}

ETransferType CAutoTransferModeManager::GetTransferMode(const wxString &file, bool sniff) const
{
    bool initialised;
    {
        // The lock must end with this block: IsExtensionDefined takes the same mutex, which is not
        // recursive, and would deadlock.
        std::lock_guard<std::mutex> lock(m_mutex);
        initialised = m_initialised;
    }
    bool ascii = initialised && (IsExtensionDefined(file) || (sniff && IsTextFile(file)));
    FTPLOG(FTL_VERBOSE, "File: %s. Will be transferred using the mode %s", file,
           ascii ? "ASCII" : "Binary");
    return ascii ? TRANSFER_ASCII : TRANSFER_BINARY;
}

bool CAutoTransferModeManager::Matches(const wxString &pattern, const wxString &name)
{
    if (pattern == name || pattern == "*.*")
        return true;
    // Splits at the last dot: "archive.tar.gz" fits "*.gz" and "archive.tar.*" but not "*.tar.gz".
    // A name without a dot counts wholly as extension, so "makefile" fits "*.makefile".
    int dot = name.Find('.', true);
    wxString stem = dot == wxNOT_FOUND ? wxString() : name.Left(dot);
    wxString ext = dot == wxNOT_FOUND ? name : name.Mid(dot + 1);
    return pattern == stem + ".*" || pattern == "*." + ext;
}

bool CAutoTransferModeManager::IsExtensionDefined(const wxString &file) const
{
    wxString name = wxFileName(file).GetFullName().Lower();
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const wxString &entry : m_patterns) {
        wxString rest = entry.Lower();
        // One entry may hold several patterns: "*.txt;*.html" is tried as "*.txt", then "*.html".
        // After the last one AfterFirst gives an empty string, which ends the loop.
        while (!rest.empty()) {
            wxString pattern = rest.BeforeFirst(';');
            if (Matches(pattern, name))
                return true;
            rest = rest.AfterFirst(';');
        }
    }
    return false;
}

bool CAutoTransferModeManager::IsTextFile(const wxString &file) const
{
    int nonPrintable = 0, examined = 0;
    bool binary = false;
    if (!GetFileInfo(file, nonPrintable, examined, binary) || binary)
        return false;
    // An empty file counts as text, and leaving here avoids dividing by zero below.
    if (examined == 0)
        return true;
    return (float)nonPrintable / (float)examined <= 0.3f;
}

bool CAutoTransferModeManager::GetFileInfo(const wxString &file, int &nonPrintable, int &examined,
                                           bool &binary) const
{
    FILE *in = std::fopen(file.utf8_str(), "rb");
    if (!in)
        return false;
    binary = false;
    nonPrintable = 0;
    examined = 0;
    // Must be an int, so that EOF stays distinct from the byte 255.
    int c;
    while (examined < 1025 && (c = std::fgetc(in)) != EOF) {
        ++examined;
        // One control byte other than tab, line feed, vertical tab or carriage return settles the
        // file as binary, and reading stops.
        if (c < 32 && c != 9 && c != 10 && c != 11 && c != 13) {
            binary = true;
            break;
        }
        if (!std::isprint(c) && !std::isspace(c))
            ++nonPrintable;
    }
    std::fclose(in);
    return true;
}
