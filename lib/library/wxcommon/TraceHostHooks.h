#pragma once

#include <wx/string.h>

// What the trace system needs from a graphical host: the state of the modifier keys, the
// display's size and colour depth, a blocking message box and a log window. This library links
// only the wxWidgets base library, so the host application implements these with its own
// toolkit and installs them. The methods of this class itself are the headless fallback: a
// 0x0 display of depth 0, no key held, message boxes and log-window text on standard error.
class TraceHostHooks
{
public:
    // Key codes of the modifier keys, as wxWidgets numbers them.
    enum Key { KeyShift = 306, KeyAlt = 307, KeyControl = 308 };

    virtual ~TraceHostHooks();

    virtual bool IsKeyDown(int key);
    virtual void GetDisplaySize(int &width, int &height);
    virtual int GetDisplayDepth();

    // Shows the text in a box with an OK button and returns once the user dismissed it.
    // style is a wxWidgets message box style (wxICON_ERROR marks an error box).
    virtual void ShowMessageBox(const wxString &text, const wxString &caption, long style);

    // Builds the log window with this title and geometry; when one exists it is replaced and
    // the new one shows the text of the old one.
    virtual void BuildLogWindow(const wxString &title, int x, int y, int width, int height);

    // Appends text (lines with their own line feeds) to the log window.
    virtual void AppendLogWindowText(const wxString &text);

    // The installed hooks, or the headless fallback when none are installed.
    static TraceHostHooks *Get();

    // Installs hooks that the caller keeps alive until it installs null (back to headless).
    static void Install(TraceHostHooks *hooks);
    // Goes back to headless when these hooks are the installed ones; hooks call it first
    // thing in their destructor.
    static void Uninstall(TraceHostHooks *hooks);
};
