/*
 * Hands out the hooks that the trace system talks to, through one atomic pointer. Get returns the
 * installed object, or a static plain TraceHostHooks while the pointer is null, so callers need no
 * null check, and the destructor takes its own object out.
 */
#include "TraceHostHooks.h"

#include <atomic>
#include <cstdio>

namespace {
std::atomic<TraceHostHooks *> g_installed {nullptr};

void writeToStderr(const wxString &text)
{
    const wxScopedCharBuffer bytes = text.utf8_str();
    std::fwrite(bytes.data(), 1, bytes.length(), stderr);
    std::fflush(stderr);
}
} // namespace

TraceHostHooks::~TraceHostHooks()
{
    Uninstall(this);
}

bool TraceHostHooks::IsKeyDown(int)
{
    return false;
}

void TraceHostHooks::GetDisplaySize(int &width, int &height)
{
    width = 0;
    height = 0;
}

int TraceHostHooks::GetDisplayDepth()
{
    return 0;
}

void TraceHostHooks::ShowMessageBox(const wxString &text, const wxString &caption, long)
{
    writeToStderr(caption + ": " + text + "\n");
}

void TraceHostHooks::BuildLogWindow(const wxString &, int, int, int, int) { }

void TraceHostHooks::AppendLogWindowText(const wxString &text)
{
    writeToStderr(text);
}

TraceHostHooks *TraceHostHooks::Get()
{
    static TraceHostHooks headless;
    TraceHostHooks *hooks = g_installed.load();
    return hooks ? hooks : &headless;
}

void TraceHostHooks::Install(TraceHostHooks *hooks)
{
    g_installed.store(hooks);
}

void TraceHostHooks::Uninstall(TraceHostHooks *hooks)
{
    // Swaps in null only while the pointer still holds these hooks, so destroying an object that
    // was already replaced leaves its successor installed.
    g_installed.compare_exchange_strong(hooks, nullptr);
}
