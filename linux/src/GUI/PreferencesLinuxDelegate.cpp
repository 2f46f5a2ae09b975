#include "PreferencesLinuxDelegate.h"

PreferencesLinuxDelegate::PreferencesLinuxDelegate(DispatcherManager *dispatcher, QWidget *parent)
    : PreferencesDelegate(dispatcher, parent)
{
    uiCustomizations();
}

void PreferencesLinuxDelegate::uiCustomizations()
{
    // The form stays as it is: the buttons frame is the only way to store or dismiss.
}
