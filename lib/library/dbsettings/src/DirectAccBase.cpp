/*
 * Runs SQL on one SQLite connection, either from text or through statements compiled in advance
 * and looked up by number. SQL text and the database path pass through ToAscii before they reach
 * the wrapper. Wrapper exceptions are caught in the method that met them and turned into a plain
 * return value, in most cases with a trace line. A numbered statement must be registered before
 * use, and Release drops the statements before the connection.
 */
#include "DirectAccBase.h"

#include "SqlWrapException.h"
#include "TraceSystem.h"

#include <cstdlib>
#include <utility>
#include <wx/filefn.h>
#include <wx/thread.h>

namespace {

wxString TextOf(const char *text)
{
    wxString converted = wxString::FromUTF8(text);
    // SQLite's texts are UTF-8; anything else is still written rather than lost.
    if (converted.empty() && text && *text)
        converted = wxString(text, wxConvISO8859_1);
    return converted;
}

} // namespace

// Every failure becomes one error line in the trace log, located at the failing operation.
#define DAB_LOG_TEXT(text) \
    TraceSystem::GetInstance()->LogMessage(wxThread::GetCurrentId(), __FILE__, \
                                           __PRETTY_FUNCTION__, __LINE__, TS_ERROR, (text))
// A macro rather than a function, so that the file, function and line are those of the catch block
// using it. An error code of 5 starts the text with "5 : ".
#define DAB_LOG_EXCEPTION(e) \
    DAB_LOG_TEXT(wxString::Format("%d : ", (e).errorCode()) + TextOf((e).errorMessage()))

DirectAccBase::DirectAccBase() { }

DirectAccBase::~DirectAccBase()
{
    Release();
}

std::string DirectAccBase::ToAscii(const wxString &text)
{
    std::string ascii;
    ascii.reserve(text.length());
    for (wxString::const_iterator it = text.begin(); it != text.end(); ++it) {
        wxUniChar c = *it;
        if (c.GetValue() == 0)
            break;
        // "Zoë" becomes "Zo_", so values outside ASCII do not survive inside SQL text.
        ascii += c.IsAscii() ? static_cast<char>(c.GetValue()) : '_';
    }
    return ascii;
}

bool DirectAccBase::Init(const wxString &path, bool recreate)
{
    // The check, the removal and the open all use the converted path, so they mean the same file
    // even when characters were replaced.
    std::string asciiPath = ToAscii(path);
    try {
        if (recreate && wxFileExists(wxString(asciiPath)))
            wxRemoveFile(wxString(asciiPath));
        m_db.open(asciiPath.c_str());
        return true;
    } catch (const SqlWrapException &e) {
        DAB_LOG_EXCEPTION(e);
        return false;
    }
}

int DirectAccBase::ExecDML(const wxString &sql)
{
    try {
        // The temporary string lives until the full expression ends, so the pointer stays valid
        // throughout the call.
        return m_db.execDML(ToAscii(sql).c_str());
    } catch (const SqlWrapException &e) {
        DAB_LOG_EXCEPTION(e);
        return -1;
    }
}

SqlWrapQuery DirectAccBase::ExecQuery(const wxString &sql)
{
    try {
        return m_db.execQuery(ToAscii(sql).c_str());
    } catch (const SqlWrapException &e) {
        DAB_LOG_EXCEPTION(e);
        return SqlWrapQuery();
    }
}

int DirectAccBase::ExecScalar(const wxString &sql)
{
    try {
        return m_db.execScalar(ToAscii(sql).c_str());
    } catch (const SqlWrapException &e) {
        DAB_LOG_EXCEPTION(e);
        return -1;
    }
}

void DirectAccBase::AddCompiledStatement(int number, const wxString &sql)
{
    // Returning early keeps the existing statement alive for queries still reading it. A statement
    // that fails to compile is not stored, so its number stays free for another attempt.
    if (m_statements.count(number))
        return;
    try {
        auto compiled =
                std::make_unique<SqlWrapStatement>(m_db.compileStatement(ToAscii(sql).c_str()));
        m_statements.emplace(number, std::move(compiled));
    } catch (const SqlWrapException &e) {
        DAB_LOG_EXCEPTION(e);
    }
}

void DirectAccBase::BindParams(SqlWrapStatement &statement, const VParamList *params)
{
    if (!params)
        return;
    // SQLite numbers parameters from 1: the list {7, 9} binds 7 to the first and 9 to the second.
    // A null list binds nothing.
    int position = 1;
    for (int value : *params)
        statement.bind(position++, value);
}

int DirectAccBase::ExecDML(int number, VParamList *params)
{
    auto found = m_statements.find(number);
    // An unregistered number gives -1 without a trace line.
    if (found == m_statements.end())
        return -1;
    try {
        BindParams(*found->second, params);
        return found->second->execDML();
    } catch (const SqlWrapException &e) {
        DAB_LOG_EXCEPTION(e);
        return -1;
    }
}

SqlWrapQuery DirectAccBase::ExecQuery(int number, VParamList *params)
{
    auto found = m_statements.find(number);
    if (found == m_statements.end())
        return SqlWrapQuery();
    try {
        // The statement may still stand mid-result from its previous use.
        found->second->reset();
        BindParams(*found->second, params);
        return found->second->execQuery();
    } catch (const SqlWrapException &e) {
        DAB_LOG_EXCEPTION(e);
        return SqlWrapQuery();
    }
}

int DirectAccBase::ExecScalar(int number, VParamList *params)
{
    SqlWrapQuery query = ExecQuery(number, params);
    bool hasValue = false;
    int result = -1;
    try {
        if (!query.eof() && query.numFields() > 0) {
            const char *value = query.fieldValue(0);
            // A first column of "42" gives 42, while NULL or text without a leading number gives
            // 0. Having no row at all is the separate case that ends in -1.
            result = value ? atoi(value) : 0;
            hasValue = true;
        }
    } catch (const SqlWrapException &) {
        // An empty query: reported below like a query with no row.
    }
    if (!hasValue) {
        DAB_LOG_TEXT("Invalid precompiled scalar query: no result set or no fileds in result.");
        return -1;
    }
    // Done with the row: a read left open would hold the file's shared lock until the next run.
    // A row was read, so the statement is registered.
    try {
        m_statements.find(number)->second->reset();
    } catch (const SqlWrapException &) { }
    return result;
}

void DirectAccBase::Release()
{
    // Statements first: SQLite will not close a connection that still has live ones.
    for (auto &entry : m_statements) {
        // Caught per statement, so one failing finalize does not keep the others, or the
        // connection, from being closed.
        try {
            entry.second->finalize();
        } catch (const SqlWrapException &) { }
    }
    m_statements.clear();
    m_db.close();
}
