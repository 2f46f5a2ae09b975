#include "AppResources.h"

#include <QtGlobal>

// Outside any namespace: Q_INIT_RESOURCE declares a global function.
static void initAppResourceCollection()
{
    Q_INIT_RESOURCE(app);
}

void AppResources::init()
{
    initAppResourceCollection();
}
