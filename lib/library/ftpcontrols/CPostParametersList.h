#pragma once

#include "CPostParameter.h"

#include <map>

// The form of one POST job, ordered by field name (case-sensitive), one field per name.
class CPostParametersList
{
public:
    CPostParametersList() = default;
    CPostParametersList(const CPostParametersList &other) = default;
    ~CPostParametersList() { Release(); }

    bool AddParameter(const CPostParameter &parameter);
    bool AddParameter(const wxString &name, const std::string &bytes);
    void Release() { m_fields.clear(); }

    const std::map<wxString, CPostParameter> &Fields() const { return m_fields; }

private:
    std::map<wxString, CPostParameter> m_fields;
};
