#pragma once

#include "SettsBase.h"
#include "TemplateInfo.h"

#include <vector>

// An application's code templates ("TTemplates"), in read order; each change is written at once.
class TemplatesInfo : public SettsBase
{
public:
    TemplatesInfo();
    ~TemplatesInfo() override;

    static int GetSettingsType() { return 16; }

    void ReadFromDB();
    const std::vector<TemplateInfo> &GetTemplatesInfo();
    TemplateInfo GetTemplateInfoById(int id);
    // Updates the cached template with the same id, or inserts; the id, or -1.
    int SaveTemplateInfo(TemplateInfo &entry);
    bool DeleteTemplateInfo(int id);

private:
    bool m_loaded;
    std::vector<TemplateInfo> m_templates;
};
