#pragma once

#include "SStyleSlot.h"

class SharedSettsDB;

// The 128 style slots of one language; reads itself once.
class LanguageStyles
{
public:
    static const int kSlotCount = 128;

    LanguageStyles();

    // True when this call loaded the slots.
    bool ReadFromDB();

    SStyleSlot m_slots[kSlotCount];
    bool m_loaded;
    int m_languageId;
    SharedSettsDB *m_db; // not owned
};
