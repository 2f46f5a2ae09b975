/*
 * Keeps one field per name: adding a name again replaces the stored value in place, and both
 * overloads return true.
 */
#include "CPostParametersList.h"

bool CPostParametersList::AddParameter(const CPostParameter &parameter)
{
    auto it = m_fields.find(parameter.GetName());
    if (it != m_fields.end())
        it->second.SetParameterValue(parameter);
    else
        m_fields.emplace(parameter.GetName(), parameter);
    return true;
}

bool CPostParametersList::AddParameter(const wxString &name, const std::string &bytes)
{
    return AddParameter(CPostParameter(name, bytes));
}
