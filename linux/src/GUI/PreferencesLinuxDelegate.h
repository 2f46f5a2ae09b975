#pragma once

#include "PreferencesDelegate.h"

// The Preferences window of the Linux build keeps its OK and Cancel buttons: OK stores and
// closes, Cancel closes without storing. Moving the focus out of it stores nothing.
class PreferencesLinuxDelegate : public PreferencesDelegate
{
    Q_OBJECT

public:
    PreferencesLinuxDelegate(DispatcherManager *dispatcher, QWidget *parent = nullptr);

protected:
    void uiCustomizations() override;
};
