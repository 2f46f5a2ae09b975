/*
 * Turns FTP directory listings and HTML index pages into file entries. Each line is matched
 * against the expressions in kPatterns, the captured groups are converted to dates, sizes and
 * names, and an entry is stored only if its name passes IsSafeEntryName. Compiled expressions are
 * kept per thread, while local-time work in all threads shares one mutex. When an FTP listing has
 * unread lines, or an index page yields no entry, the whole text goes to the callback, which
 * setCallback must have installed beforehand. The findFileName methods parse a listing afresh to
 * look up one name.
 */
#include "FolderHelper.h"

#include "FtpTrace.h"
#include "FtpWorkerMessages.h"
#include "TclLibrary.h"

#include <mutex>
#include <tcl.h>
#include <wx/stopwatch.h>
#include <wx/tokenzr.h>

namespace {
// Indexed by slot, in the same order as kNames. The parsers read groups by position, so one more
// pair of capturing parentheses shifts every later field. Forms such as [<img]{4} match four
// characters out of that set, not the literal tag.
const char *const kPatterns[RX_COUNT] = {
        R"(^\s*$)",
        R"(([-rwxdtsStTl]{10})\s+(\d+)\s+([^\s]+)\s+([^\s]+)\s+(\d+)\s+([\w]{3})\s+(\d{1,4})\s+([\d:]+)\s+(.+?)\s*$)",
        R"(([0-9/-]+)[[:space:]]+([0-9:APM]+)[[:space:]]+([<DIR>0-9,.]+)[[:space:]]+([ [:graph:]]+)[[:space:]]*)",
        R"([<img]{4}[[:space:]]+[src="]{5}[ [:graph:]]+["]{1}[[:space:]]+[alt="]{5}([ [:graph:]]+)["/>]+[[:space:]]*[<a]{2}[[:space:]]+[href="]{6}([ [:graph:]]+)[[:space:]]*[">]{2}[ [:graph:]]+[[:space:]]*[</a>]{4}[[:space:]]+([0-9/-]+[[:alnum:]_]+[0-9/-]+)[[:space:]]+([0-9:]+)[[:space:]]+([0-9.,-]+))",
        R"([ [:graph:]]+[[:space:]]*[<img]{4}[[:space:]]+[src="]{5}[ [:graph:]]+["]{1}[[:space:]]+[alt="]{3}([ [:graph:]]+)["/>]+[</td>]{9}[<a]{2}[[:space:]]+[href="]{6}([ [:graph:]]+)[[:space:]]*[">]{2}[ [:graph:]]+[[:space:]]*[</a>]{4}[</td>align"rightlefcn= ]{23}([0-9/-]+[[:alnum:]_]+[0-9/-]+)[[:space:]]+([0-9:]+)[[:space:]]+[</td>align"rightlefcn= ]{23}[[:space:]]+([0-9.,-]+))",
        R"([ [:graph:]]+[[:space:]]*[<a]{2}[[:space:]]+[href="]{6}([ [:graph:]]+[[:space:]]*)[">]{2}[ [:graph:]]+[[:space:]]*[</a>][</td> clas="m]{19}([0-9/-]+[[:alnum:]_]+[0-9/-]+)[[:space:]]+([0-9:]+)[</td> clas="]{19}([0-9.,-]+)[ [:graph:]]+[[:space:]]*[</td> clas="]{19}([ [:graph:]]+)[[:space:]]*[</tdr>]{10})",
        R"([<img]{4}[[:space:]]+[src="]{5}[ [:graph:]]+["]{1}[[:space:]]+[alt="]{5}([ [:graph:]]{6})[[:space:]]+[ [:graph:]]+[[:space:]]*["/>]+[[:space:]]*[<a]{2}[[:space:]]+[href="]{6}([ [:graph:]]+)[[:space:]]*[">]{2}[ [:graph:]]+[[:space:]]*[</aA>]{4}[[:space:]]+([0-9/-]+[[:alnum:]_]+[0-9/-]+)[[:space:]]+([0-9:]+)[[:space:]]+([0-9.,-]+))",
        R"([<a]{2}[[:space:]]+[href="]{6}([ [:graph:]]+)[[:space:]]*[">]{2}[<img]{4}[[:space:]]+[src="]{5}[ [:graph:]]+["]{1}[[:space:]]+[alt="]{5}([ [:graph:]]{5})["/>]+[</a>]{4}[[:space:]][<a]{2}[[:space:]]+[href="]{6}[ [:graph:]]+[[:space:]]*[">]{2}[ [:graph:]]+[[:space:]]*[</a>]{4}[[:space:]]+([0-9/-]+[[:alnum:]_]+[0-9/-]+)[[:space:]]+([0-9:]+)[[:space:]]+([0-9.,-]+))",
        R"([<a]{2}[[:space:]]+[href="]{6}([ [:graph:]]+)[[:space:]]*[">]{2}[ [:graph:]]+[[:space:]]*[</a>]{4}[[:space:]]+([0-9/-]+[[:alnum:]_]+[0-9/-]+)[[:space:]]+([0-9:]+)[[:space:]]+([0-9.,-]+))",
        R"(([-rwxdtsStTl]{10})[[:space:]]+([0-9]+)[[:space:]]+([ [:graph:])(._-]+)*[[:space:]]+([0-9]+)[[:space:]]+([[:alnum:]_]{3})[[:space:]]+([0-9]{1,4})[[:space:]]+([0-9:]+)[[:space:]]+([ [:graph:])(./_-]+)[[:space:]]*)",
};
// Used for the log line at the end of a parse. Slots 3 and 6 share a name, so that line does not
// tell them apart.
const char *const kNames[RX_COUNT] = {"",
                                      "RX_LINUX",
                                      "RX_WINDOWS",
                                      "RX_HTML",
                                      "RX_HTMLTABLE",
                                      "RX_LIGHTTPD",
                                      "RX_HTML",
                                      "RX_APACHEIMGLINK",
                                      "RX_SIMPLELINK",
                                      "RX_LINUX_NO_GROUP"};

// Tcl objects belong to the thread that made them: each thread compiles its own expressions,
// and gives them and its Tcl thread data back when it ends.
struct ThreadExpressions
{
    ~ThreadExpressions()
    {
        // Tcl is finalised only if this thread tried an expression; a thread that never did must
        // not call into Tcl, which may not be loaded. The pattern objects are released first,
        // while the thread's Tcl data still exists.
        bool used = false;
        for (int slot = 0; slot < RX_COUNT; ++slot) {
            if (patterns[slot])
                Tcl_DecrRefCount(patterns[slot]);
            used = used || tried[slot];
        }
        if (used)
            Tcl_FinalizeThread();
    }
    Tcl_Obj *patterns[RX_COUNT] = {nullptr};
    Tcl_RegExp compiled[RX_COUNT] = {nullptr};
    // Set before compiling, so an expression that fails to compile is reported once per thread and
    // not retried on every line.
    bool tried[RX_COUNT] = {false};
};
thread_local ThreadExpressions t_expressions;

// Local-time conversions (mktime, tzset) are serialised: parses run on several workers.
std::mutex g_timeMutex;

// Tcl is loaded and initialised by the first match; without it no line matches, and the
// reason is logged once.
bool TclReady()
{
    // The static is initialised once even when several workers arrive together; the others wait,
    // and a failed load is remembered for the life of the process.
    static const bool ready = [] {
        const std::string error = TclLibrary::LoadError();
        if (!error.empty()) {
            FTPLOG(FTL_ERROR, "Can't load Tcl: %s", error.c_str());
            return false;
        }
        // Tcl requires this call before its other functions, as it sets up the library.
        Tcl_FindExecutable(nullptr);
        return true;
    }();
    return ready;
}

// Largest value of a date field (day, month, year, hour, minute) that any listing layout can
// hold, and of a size (libcurl's sizes and offsets are signed 64-bit).
const unsigned long long kMaxDateField = 9999;
const unsigned long long kMaxSize = 9223372036854775807ULL;

// The leading decimal digits of text (0 when there are none) into *value; false when they make
// a number above max. Each digit is checked before it is added, so no run can overflow.
bool LeadingNumber(const wxString &text, unsigned long long max, unsigned long long *value)
{
    unsigned long long number = 0;
    for (wxUniChar c : text) {
        if (c < '0' || c > '9')
            break;
        const unsigned digit = (unsigned)(c - '0');
        // With max 9999, number 999 and digit 9 pass, since (9999 - 9) / 10 is 999. Number 1000
        // fails on any further digit, so the multiplication below cannot exceed max.
        if (number > (max - digit) / 10)
            return false;
        number = number * 10 + digit;
    }
    *value = number;
    return true;
}

bool DateField(const wxString &text, long *value)
{
    unsigned long long number = 0;
    if (!LeadingNumber(text, kMaxDateField, &number))
        return false;
    *value = (long)number;
    return true;
}

// DOS dates: MM-DD-YY or MM-DD-YYYY; two-digit years 0-49 are 20xx, 50-99 19xx. False when a
// field is out of range (the line is not read); a date the calendar refuses leaves *when at the
// epoch.
bool DosDate(const wxString &date, const wxString &time, wxDateTime *when)
{
    *when = wxDateTime((time_t)0);
    wxString text = date;
    text.Replace("/", "-");
    wxArrayString parts = wxSplit(text, '-');
    if (parts.size() != 3)
        return true;
    // DateField stops at the first non-digit, so "02:15PM" gives hour 2, and "15PM" after the
    // colon gives minute 15.
    long month = 0, day = 0, year = 0, hour = 0, minute = 0;
    if (!DateField(parts[0], &month) || !DateField(parts[1], &day) || !DateField(parts[2], &year)
        || !DateField(time, &hour) || !DateField(time.AfterFirst(':'), &minute))
        return false;
    if (parts[2].length() <= 2)
        year += year < 50 ? 2000 : 1900;
    // On the 12-hour clock 02:15PM becomes hour 14, 12PM stays 12 and 12AM becomes 0.
    wxString upper = time.Upper();
    if (upper.EndsWith("PM") && hour < 12)
        hour += 12;
    if (upper.EndsWith("AM") && hour == 12)
        hour = 0;
    std::lock_guard<std::mutex> lock(g_timeMutex);
    // The month is checked before it is cast and handed to GetNumberOfDays, which needs a real
    // month. The size of the day limit depends on the year, so 29 February passes in leap years
    // only.
    if (month < 1 || month > 12 || day < 1
        || day > wxDateTime::GetNumberOfDays((wxDateTime::Month)(month - 1), (int)year) || hour > 23
        || minute > 59)
        return true;
    *when = wxDateTime((wxDateTime::wxDateTime_t)day, (wxDateTime::Month)(month - 1), (int)year,
                       (wxDateTime::wxDateTime_t)hour, (wxDateTime::wxDateTime_t)minute);
    return true;
}

wxDateTime HttpDate(const wxString &date, const wxString &time)
{
    std::lock_guard<std::mutex> lock(g_timeMutex);
    wxDateTime value((time_t)0);
    wxString::const_iterator end;
    // Tried in turn: "12-Mar-2024", "2024-Mar-12", "2024-03-12", then wxWidgets' free-form parser.
    // If none fits, the epoch is returned. An unreadable time does not discard the date.
    if (!value.ParseFormat(date, "%d-%b-%Y", &end) && !value.ParseFormat(date, "%Y-%b-%d", &end)
        && !value.ParseFormat(date, "%Y-%m-%d", &end) && !value.ParseDate(date, &end))
        return wxDateTime((time_t)0);
    wxDateTime clock;
    if (clock.ParseTime(time, &end))
        value.SetHour(clock.GetHour()).SetMinute(clock.GetMinute()).SetSecond(clock.GetSecond());
    return value;
}

// Size of an index page: the unit letter right after the number decides. False when the size is
// out of range (the line is not read).
bool HttpSize(const wxString &text, wxUniChar unit, uint64_t *size)
{
    *size = 0;
    double value = 0;
    // A dash or text that is not a number counts as size 0, not as an error; the negated
    // comparison also catches NaN.
    if (text == "-" || !text.ToCDouble(&value) || !(value >= 0))
        return true;
    // "1.5" followed by K gives 1536; any letter other than k, m or g leaves the value in bytes.
    switch ((char)wxTolower(unit)) {
    case 'k':
        value *= 1024;
        break;
    case 'm':
        value *= 1024.0 * 1024;
        break;
    case 'g':
        value *= 1024.0 * 1024 * 1024;
        break;
    default:
        break;
    }
    // As a double the limit rounds up to 2 to the power 63, which still fits uint64_t, so the cast
    // below is defined for every value let through.
    if (!(value <= (double)kMaxSize))
        return false;
    *size = (uint64_t)value;
    return true;
}

wxString DecodeEntities(const wxString &text)
{
    wxString out = text;
    out.Replace("&lt;", "<");
    out.Replace("&gt;", ">");
    out.Replace("&quot;", "\"");
    out.Replace("&#39;", "'");
    out.Replace("&apos;", "'");
    int at;
    // Resolves numeric references one by one: "&#x41;" and "&#65;" both become "A". The first
    // malformed one ends the loop, and the rest of the text stays as it is.
    while ((at = out.Find("&#")) != wxNOT_FOUND) {
        int semi = out.find(';', at);
        if (semi == wxNOT_FOUND)
            break;
        long code = 0;
        wxString digits = out.Mid(at + 2, semi - at - 2);
        bool hex = digits.StartsWith("x") || digits.StartsWith("X");
        if (!(hex ? digits.Mid(1).ToLong(&code, 16) : digits.ToLong(&code, 10)))
            break;
        out = out.Left(at) + wxString(wxUniChar((unsigned)code)) + out.Mid(semi + 1);
    }
    // Ampersands come last, so that "&amp;lt;" ends as the text "&lt;" and is not decoded a second
    // time into "<".
    out.Replace("&amp;", "&");
    return out;
}

wxString PercentDecode(const wxString &text)
{
    // Bytes are collected first and converted as a whole, because one character can span several
    // escapes, as "%C3%A9" does.
    std::string bytes;
    const wxScopedCharBuffer utf8 = text.utf8_str();
    for (size_t i = 0; i < utf8.length(); ++i) {
        char c = utf8.data()[i];
        // Both hex digits must be present; "%zz" or a "%4" at the end is copied unchanged.
        if (c == '%' && i + 2 < utf8.length() && isxdigit((unsigned char)utf8.data()[i + 1])
            && isxdigit((unsigned char)utf8.data()[i + 2])) {
            bytes += (char)std::stoi(std::string(utf8.data() + i + 1, 2), nullptr, 16);
            i += 2;
        } else {
            bytes += c;
        }
    }
    wxString out = wxString::FromUTF8(bytes.data(), bytes.size());
    // Invalid UTF-8 is refused through the NUL test of the caller.
    return out.empty() && !bytes.empty() ? wxString(wxUniChar(0)) : out;
}
} // namespace

FolderHelper *FolderHelper::GetInstance()
{
    static FolderHelper instance;
    return &instance;
}

FolderHelper::FolderHelper()
{
    static const char *const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Counts from 0 for Jan, as wxDateTime::Month does, so the values can be cast to it directly.
    for (int i = 0; i < 12; ++i)
        m_months[months[i]] = i;
}

wxString FolderHelper::PatternText(int slot)
{
    return wxString::FromUTF8(kPatterns[slot]);
}

// data is handed back to the callback as given, so whatever it points to has to outlive the parses
// that may call it.
void FolderHelper::setCallback(void (*callback)(const wxString &, void *), void *data)
{
    m_callback = callback;
    m_callbackData = data;
}

// Groups are stored from index 1, as the expression numbers them, so both arrays need count + 1
// elements. With a count of 0 only the result is wanted. After a failed match the arrays keep
// their old contents.
bool FolderHelper::Match(int slot, const wxString &line, wxString *groups, int *groupEnds,
                         int count)
{
    if (!TclReady())
        return false;
    ThreadExpressions &t = t_expressions;
    if (!t.tried[slot]) {
        t.tried[slot] = true;
        t.patterns[slot] = Tcl_NewStringObj(kPatterns[slot], -1);
        // The compiled expression lives inside the pattern object, so this reference has to be
        // held for as long as t.compiled is used.
        Tcl_IncrRefCount(t.patterns[slot]);
        t.compiled[slot] = Tcl_GetRegExpFromObj(
                nullptr, t.patterns[slot], TCL_REG_ADVANCED | TCL_REG_NOCASE | TCL_REG_NEWLINE);
        if (!t.compiled[slot])
            FTPLOG(FTL_ERROR, "Can't create RE number: %d!", slot);
    }
    if (!t.compiled[slot])
        return false;
    const wxScopedCharBuffer utf8 = line.utf8_str();
    Tcl_Obj *text = Tcl_NewStringObj(utf8.data(), (int)utf8.length());
    Tcl_IncrRefCount(text);
    // One more than count, because match 0 is the whole text. Tcl returns 1 for a match, 0 for
    // none and -1 for an error, so an error is treated as no match.
    bool matched = Tcl_RegExpExecObj(nullptr, t.compiled[slot], text, 0, count + 1, 0) == 1;
    if (matched && count > 0) {
        Tcl_RegExpInfo info;
        Tcl_RegExpGetInfo(t.compiled[slot], &info);
        for (int i = 1; i <= count && i <= (int)info.nsubs; ++i) {
            long start = info.matches[i].start, end = info.matches[i].end;
            // A group that took no part in the match has a negative start; it is cleared and its
            // end set to -1, which parseHttp tests for.
            if (start < 0 || end < start) {
                groups[i].clear();
                groupEnds[i] = -1;
                continue;
            }
            // Tcl_GetRange takes the index of the last character, hence end - 1. The bytes belong
            // to the new object, so they are copied into groups before it is released.
            Tcl_Obj *range = Tcl_GetRange(text, (int)start, (int)end - 1);
            int length = 0;
            const char *bytes = Tcl_GetStringFromObj(range, &length);
            groups[i] = wxString::FromUTF8(bytes, length);
            groupEnds[i] = (int)end;
            Tcl_DecrRefCount(range);
        }
    }
    Tcl_DecrRefCount(text);
    return matched;
}

// Accepts a single path component only. Either kind of slash, control characters and the names "."
// and ".." are refused, so a listed name joined to a folder path stays directly inside that
// folder.
bool FolderHelper::IsSafeEntryName(const wxString &name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    for (wxUniChar c : name)
        if (c == '/' || c == '\\' || c < 32 || c == 127)
            return false;
    return true;
}

bool FolderHelper::IsSafeRemotePath(const wxString &path)
{
    wxString rest = path.StartsWith("/") ? path.Mid(1) : path;
    if (rest.empty())
        return false;
    // Checks one component at a time: "/a/b" is accepted, while "/", "a//b", "a/../b" and "a/" are
    // refused.
    while (!rest.empty()) {
        wxString part = rest.BeforeFirst('/');
        rest = rest.Contains("/") ? rest.AfterFirst('/') : wxString();
        if (!IsSafeEntryName(part))
            return false;
        if (rest.empty() && path.EndsWith("/"))
            return false;
    }
    return true;
}

wxString FolderHelper::NameFromHref(const wxString &href)
{
    wxString lower = href.Lower();
    // Links that start at the root, carry a query or fragment, or name a scheme do not stand for
    // an entry of the listed folder.
    if (href.StartsWith("/") || href.Contains("?") || href.Contains("#") || lower.Contains("://")
        || lower.StartsWith("javascript:") || lower.StartsWith("mailto:")
        || lower.StartsWith("data:"))
        return wxString();
    // Entities are the outer layer of an HTML attribute, so they are decoded before the percent
    // escapes. The name is tested after both steps, which is why "a%2Fb" is refused and "a%20b/"
    // gives "a b".
    wxString name = PercentDecode(DecodeEntities(href));
    if (name.EndsWith("/"))
        name.RemoveLast();
    return IsSafeEntryName(name) ? name : wxString();
}

// Appends to entries without clearing them, unlike parseHttp. An empty listing counts as success;
// false means that at least one line was counted as unread.
bool FolderHelper::parseFtp(const wxString &listing, FileInfoList &entries, bool showHidden)
{
    if (listing.empty()) {
        FTPLOG(FTL_WARNING, "Empty buffer received.");
        return true;
    }
    FTPLOG(FTL_VERBOSE, "%s", listing);
    wxStopWatch watch;
    int lines = 0, dropped = 0, unread = 0;
    wxString expression;
    wxStringTokenizer tokens(listing, "\n");
    int nowYear = 0, nowMonth = 0;
    {
        // The current year and month are read once, so every line of the listing is dated against
        // the same moment.
        std::lock_guard<std::mutex> lock(g_timeMutex);
        wxDateTime now = wxDateTime::Now();
        nowYear = now.GetYear();
        nowMonth = (int)now.GetMonth();
    }
    wxString g[10];
    int ends[10];
    while (tokens.HasMoreTokens()) {
        wxString line = tokens.GetNextToken();
        if (line.empty() || Match(RX_BLANK, line, g, ends, 0))
            continue;
        ++lines;
        bool unixLine = Match(RX_LINUX, line, g, ends, 9);
        // Tried second because its owner group also accepts blanks and would swallow owner and
        // group together on a line that has both.
        bool noGroup = !unixLine && Match(RX_LINUX_NO_GROUP, line, g, ends, 8);
        if (unixLine || noGroup) {
            expression = kNames[unixLine ? RX_LINUX : RX_LINUX_NO_GROUP];
            FtpFileInfo entry;
            entry.SetPerms(g[1]);
            entry.owner = g[3];
            // base is the group holding the size, 5 with a group column and 4 without. Month, day,
            // year or time, and name follow it at 1 to 4 places further on.
            int base = 4;
            if (unixLine) {
                entry.group = g[4];
                base = 5;
            }
            unsigned long long size = 0;
            wxString monthText = g[base + 1];
            long day = 0, year = 0, hour = 0, minute = 0;
            wxString yearText = g[base + 3];
            entry.name = g[base + 4];
            auto month = m_months.find(monthText);
            bool inRange = LeadingNumber(g[base], kMaxSize, &size) && DateField(g[base + 2], &day);
            // Recent files show a time in place of the year. A month later than the current one
            // must then belong to last year: read in March 2024, "Nov 20 10:30" is dated 2023.
            if (yearText.Contains(":")) {
                inRange = inRange && DateField(yearText.Left(2), &hour)
                        && DateField(yearText.Mid(3, 2), &minute);
                year = nowYear;
                if (month != m_months.end() && month->second > nowMonth)
                    --year;
            } else {
                inRange = inRange && DateField(yearText, &year);
            }
            if (!inRange) {
                // A number no listing field can hold: the line is not read at all.
                FTPLOG(FTL_WARNING, "Listing line with a field out of range: %s", line);
                // The first non-blank line, often a heading such as "total 12", and a line with
                // nothing after it are not counted as unread.
                if (lines >= 2 && tokens.HasMoreTokens())
                    ++unread;
                continue;
            }
            entry.size = size;
            // An impossible date, such as 31 February, leaves modified as it was, but the entry is
            // kept.
            if (day != 0 && year != 0 && month != m_months.end() && hour <= 23 && minute <= 59
                && day <= wxDateTime::GetNumberOfDays((wxDateTime::Month)month->second,
                                                      (int)year)) {
                std::lock_guard<std::mutex> lock(g_timeMutex);
                entry.modified = wxDateTime(
                        (wxDateTime::wxDateTime_t)day, (wxDateTime::Month)month->second, (int)year,
                        (wxDateTime::wxDateTime_t)hour, (wxDateTime::wxDateTime_t)minute);
            }
            // For a link listed as "cur -> v2" the tests below look at "cur" alone. The entry
            // keeps the full text, from which GetLink takes the target.
            wxString plain = entry.isLink ? entry.name.BeforeFirst(' ') : entry.name;
            if (entry.isLink && entry.name.Contains(" -> "))
                plain = entry.name.Left(entry.name.Find(" -> "));
            if (plain == "." || plain == ".." || (!showHidden && plain.StartsWith("."))) {
                // Dropped lines were understood, so they are counted apart and do not set off the
                // warning at the end that nothing matched.
                ++dropped;
                continue;
            }
            if (!IsSafeEntryName(plain)) {
                FTPLOG(FTL_WARNING, "Listing entry refused: %s", plain);
                ++dropped;
                continue;
            }
            entries.push_back(entry);
            continue;
        }
        if (Match(RX_WINDOWS, line, g, ends, 4)) {
            expression = kNames[RX_WINDOWS];
            FtpFileInfo entry;
            unsigned long long size = 0;
            const bool folder = g[3] == "<DIR>";
            // A folder has "<DIR>" in the size column, so the number is read for files only.
            if (!DosDate(g[1], g[2], &entry.modified)
                || (!folder && !LeadingNumber(g[3], kMaxSize, &size))) {
                FTPLOG(FTL_WARNING, "Listing line with a field out of range: %s", line);
                if (lines >= 2 && tokens.HasMoreTokens())
                    ++unread;
                continue;
            }
            if (folder) {
                entry.SetPerms("d---------");
            } else {
                entry.SetPerms("----------");
                entry.size = size;
            }
            entry.name = g[4];
            entry.name.Trim(true);
            if (!IsSafeEntryName(entry.name)) {
                if (entry.name != "." && entry.name != "..")
                    FTPLOG(FTL_WARNING, "Listing entry refused: %s", entry.name);
                ++dropped;
                continue;
            }
            entries.push_back(entry);
            continue;
        }
        if (lines >= 2 && tokens.HasMoreTokens())
            ++unread;
    }
    FTPLOG(FTL_MESSAGE, "FTP parsing used expression: %s on %d lines in %d ms ", expression, lines,
           (int)(watch.TimeInMicro().GetValue() / 1000));
    if (unread > 0) {
        if (m_callback)
            m_callback(listing, m_callbackData);
        FTPLOG(FTL_VERBOSE, "Some lines could not be parsed in this buffer by parseFtp:\n%s",
               listing);
    }
    if (entries.empty() && lines > dropped)
        FTPLOG(FTL_WARNING, "WARNING no directory lines matched, check RegEx.");
    return unread == 0;
}

bool FolderHelper::parseHttp(const wxString &listing, FileInfoList &entries)
{
    entries.clear();
    if (listing.empty()) {
        FTPLOG(FTL_WARNING, "Empty buffer received.");
        return true;
    }
    FTPLOG(FTL_VERBOSE, "%s", listing);
    wxStopWatch watch;
    int lines = 0;
    wxString expression;
    wxString g[10];
    int ends[10];
    wxStringTokenizer tokens(listing, "\n");
    while (tokens.HasMoreTokens()) {
        wxString line = tokens.GetNextToken();
        ++lines;
        // slot, href group, marker group, marker text, date, time, size
        struct Layout
        {
            int slot, href, marker;
            const char *folder;
            int date, time, size;
        };
        // The first layout that matches decides. RX_SIMPLELINK stays last because it also fits the
        // tail of lines that RX_HTML describes, and would lose their folder marker.
        static const Layout layouts[] = {{RX_APACHEIMGLINK, 1, 2, "[DIR]", 3, 4, 5},
                                         {RX_HTML2, 2, 1, "[DIR]\"", 3, 4, 5},
                                         {RX_HTML, 2, 1, "[DIR]\"", 3, 4, 5},
                                         {RX_HTMLTABLE, 2, 1, "=\"[DIR]\"", 3, 4, 5},
                                         {RX_LIGHTTPD, 1, 5, "irectory", 2, 3, 4},
                                         {RX_SIMPLELINK, 1, 0, nullptr, 2, 3, 4}};
        for (size_t i = 0; i < sizeof layouts / sizeof layouts[0]; ++i) {
            const Layout &l = layouts[i];
            // Slot 3 is tried only when slot 6 does not match.
            if (!Match(l.slot, line, g, ends, 5))
                continue;
            expression = kNames[l.slot];
            wxString href = g[l.href];
            href.Trim(true);
            // Marker group 0 means the layout has no icon text; a trailing slash in the link then
            // tells a folder.
            bool folder = l.marker ? g[l.marker] == l.folder : href.EndsWith("/");
            wxString name = NameFromHref(href);
            if (name.empty()) {
                if (href != "/" && href != "../" && href != "..")
                    FTPLOG(FTL_WARNING, "Listing entry refused: %s", href);
                // Leaves the layout loop, so a refused link is not tried again under a looser
                // layout.
                break;
            }
            FtpFileInfo entry;
            entry.SetPerms(folder ? "d---------" : "----------");
            entry.name = name;
            entry.modified = HttpDate(g[l.date], g[l.time]);
            // The unit letter lies just outside the size group: in "1.5K" the group is "1.5" and
            // its end index points at the K. A blank stands in if the group is unset or ends the
            // line.
            wxUniChar unit = ends[l.size] >= 0 && ends[l.size] < (int)line.length()
                    ? line[(size_t)ends[l.size]]
                    : wxUniChar(' ');
            if (!folder && !HttpSize(g[l.size], unit, &entry.size)) {
                FTPLOG(FTL_WARNING, "Listing line with a size out of range: %s", line);
                break;
            }
            entries.push_back(entry);
            break;
        }
    }
    FTPLOG(FTL_MESSAGE, "HTTP parsing used expression: %s and on %d lines in %d ms ", expression,
           lines, (int)watch.Time());
    if (entries.empty()) {
        FTPLOG(FTL_WARNING,
               "FolderHelper::parseHttp: WARNING no directory lines matched, check "
               "RegEx");
        FTPLOG(FTL_VERBOSE, "Buffer received in parseHttp was:\n%s", listing);
        if (m_callback)
            m_callback(listing, m_callbackData);
        return false;
    }
    return true;
}

bool FolderHelper::findFileName(ftpWorkerMsg *job, const wxString &listing, bool store,
                                wxDateTime *time, bool showHidden)
{
    FileInfoList entries;
    parseFtp(listing, entries, showHidden);
    // With store set, conflict is 2 unless the name is found, and then becomes 4 together with the
    // remote time and size. job is needed even without store, for remoteName; time may be null.
    if (store)
        job->conflict = 2;
    for (const FtpFileInfo &entry : entries) {
        if (entry.name == job->remoteName) {
            if (store) {
                job->conflict = 4;
                job->remoteTime = entry.modified;
                job->remoteSize = entry.size;
            }
            if (time)
                *time = entry.modified;
            return true;
        }
    }
    return false;
}

bool FolderHelper::findFileName(const wxString &name, const wxString &listing)
{
    FileInfoList entries;
    parseFtp(listing, entries, true);
    for (const FtpFileInfo &entry : entries)
        if (entry.name == name)
            return true;
    return false;
}

// "cur -> ../../lib/" returns "lib" with levelsUp 2. An absolute target is returned unchanged with
// levelsUp 0. For an entry that is no link the result is empty and levelsUp is not touched.
wxString FolderHelper::GetLink(FtpFileInfo *entry, int &levelsUp)
{
    if (!entry->isLink)
        return wxString();
    wxString text = entry->name;
    levelsUp = 0;
    int arrow = text.Find("-> ");
    if (arrow != wxNOT_FOUND)
        text = text.Mid(arrow + 3);
    if (text.StartsWith("/"))
        return text;
    if (text.StartsWith("./"))
        text = text.Mid(2);
    while (text.StartsWith("../")) {
        text = text.Mid(3);
        ++levelsUp;
    }
    if (!text.empty() && text.EndsWith("/"))
        text.RemoveLast();
    return text;
}
