#pragma once

#include "SqlWrapDB.h"
#include "SqlWrapQuery.h"
#include "SqlWrapStatement.h"
#include "VParamList.h"

#include <map>
#include <memory>
#include <wx/string.h>

// One SQLite connection plus precompiled statements kept under numbers the user chooses.
// No SqlWrapException leaves it: failures go to the trace log at error level and give false,
// -1 or an empty query (one that raises "Null Virtual Machine pointer" on any access).
class DirectAccBase
{
public:
    DirectAccBase();
    ~DirectAccBase();
    DirectAccBase(const DirectAccBase &) = delete;
    DirectAccBase &operator=(const DirectAccBase &) = delete;

    // recreate deletes an existing file at path first; ":memory:" is a private database.
    bool Init(const wxString &path, bool recreate);

    int ExecDML(const wxString &sql);
    SqlWrapQuery ExecQuery(const wxString &sql);
    int ExecScalar(const wxString &sql);

    // The first registration of a number wins; later ones are ignored without compiling.
    void AddCompiledStatement(int number, const wxString &sql);
    int ExecDML(int number, VParamList *params = nullptr);
    // The query reads the registered statement without owning it; it must not outlive this.
    SqlWrapQuery ExecQuery(int number, VParamList *params = nullptr);
    int ExecScalar(int number, VParamList *params = nullptr);

    void Release();

    // What reaches SQLite: 7-bit ASCII, other characters as "_", cut at the first NUL.
    static std::string ToAscii(const wxString &text);

private:
    static void BindParams(SqlWrapStatement &statement, const VParamList *params);

    SqlWrapDB m_db;
    // Held by pointer: a statement hands itself over when copied, which no standard
    // container's element may do.
    std::map<int, std::unique_ptr<SqlWrapStatement>> m_statements;
};
