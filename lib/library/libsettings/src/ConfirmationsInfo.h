#pragma once

#include "ConfirmationInfo.h"
#include "SettsBase.h"

#include <string>
#include <vector>

// An application's remembered confirmation answers, one per target ("TConfirmations").
class ConfirmationsInfo : public SettsBase
{
public:
    ConfirmationsInfo();
    ~ConfirmationsInfo() override;

    static int GetSettingsType() { return 10; }

    void ReadFromDB();
    // Updates the first entry with the same id or target, or inserts; the id, or -1.
    int SaveConfirmation(ConfirmationInfo &entry);
    bool DeleteConfirmation(int id);
    // The cache itself: saves and deletes show in it.
    std::vector<ConfirmationInfo> &GetConfirmations();
    ConfirmationInfo GetConfirmationByTarget(const std::string &target);

private:
    bool m_loaded;
    std::vector<ConfirmationInfo> m_confirmations;
};
