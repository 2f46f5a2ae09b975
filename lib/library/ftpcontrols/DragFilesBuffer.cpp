/*
 * Writes file entries as tab-separated fields into a caller's string, or reads them back one at a
 * time. The constructor fixes the role: given a pointer, Append adds to that string; given a text,
 * each GetEntry call moves on by one entry and refills the public fields.
 */
#include "DragFilesBuffer.h"

// Empty fields come back as tokens of their own, so an entry with an empty source still lines up
// on six fields.
DragFilesBuffer::DragFilesBuffer(const wxString &text)
    : m_text(text)
    , m_reader(m_text, "\t", wxTOKEN_RET_EMPTY)
{ }

DragFilesBuffer::DragFilesBuffer(wxString *target)
    : m_target(target)
{ }

void DragFilesBuffer::Append(int entryType, const wxString &entrySource, const wxString &perms,
                             const wxString &name, const wxULongLongNative &entrySize,
                             const wxDateTime &entryTime)
{
    if (!m_target)
        return;
    // An invalid time, or one outside 0 to 2147483647 seconds, is written as -1, which GetEntry
    // turns back into an invalid wxDateTime.
    long long seconds = -1;
    if (entryTime.IsValid()) {
        long long ticks = entryTime.GetValue().GetValue() / 1000;
        if (ticks >= 0 && ticks <= 2147483647LL)
            seconds = ticks;
    }
    *m_target += wxString::Format("%d\t%s\t%s\t%s\t%llu\t%lld\t", entryType, entrySource, name,
                                  perms, (unsigned long long)entrySize.GetValue(), seconds);
}

bool DragFilesBuffer::GetEntry()
{
    if (!m_reader.HasMoreTokens())
        return false;
    auto next = [this]() {
        return m_reader.HasMoreTokens() ? m_reader.GetNextToken() : wxString();
    };
    long number = 0;
    wxString token = next();
    if (token.ToLong(&number))
        type = (int)number;
    source = next();
    fileName = next();
    wxString perms = next();
    isLink = perms.StartsWith("l");
    isFolder = !isLink && perms.StartsWith("d");
    if (isLink)
        InitFileNameFromLink();
    unsigned long long bytes = 0;
    if (next().ToULongLong(&bytes))
        size = bytes;
    long long seconds = -1;
    token = next();
    if (!token.ToLongLong(&seconds) || seconds == -1)
        time = wxDateTime();
    else
        time = wxDateTime((time_t)seconds);
    return true;
}

void DragFilesBuffer::InitFileNameFromLink()
{
    int arrow = source.Find("-> ");
    if (arrow != wxNOT_FOUND) {
        fileName = source.Mid(arrow + 3);
        return;
    }
    wxString text = source;
    if (text.length() >= 2 && text.EndsWith("/") && text[text.length() - 2] != '.') {
        text.RemoveLast();
        int slashes = text.Find("//");
        wxString after = slashes == wxNOT_FOUND ? text.Mid(1) : text.Mid(slashes + 2);
        if (!after.Contains("/"))
            text.clear();
    }
    fileName = text.AfterLast('/');
}

bool DragFilesBuffer::getLink(int &levelsUp, wxString &rest)
{
    if (!isLink)
        return false;
    // For "../../lib/" levelsUp becomes 2 and rest "lib".
    rest = fileName;
    levelsUp = 0;
    int arrow = rest.Find("-> ");
    if (arrow != wxNOT_FOUND)
        rest = rest.Mid(arrow + 3);
    if (rest.StartsWith("/"))
        return false;
    if (rest.StartsWith("./"))
        rest = rest.Mid(2);
    while (rest.StartsWith("../")) {
        rest = rest.AfterFirst('/');
        ++levelsUp;
    }
    if (!rest.empty() && rest.EndsWith("/"))
        rest.RemoveLast();
    return true;
}
