#pragma once

// The window whose profiles table holds the shared column layout (the project settings window).
// Before the profiles are written, its layout is stored with 41108 through this call; a window
// without a table yet stores nothing.
class ProfileColumnsSaver
{
public:
    virtual ~ProfileColumnsSaver() = default;
    virtual void saveProfileColumns() = 0;
};
