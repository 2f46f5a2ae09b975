#pragma once

// The application's picture collection (":/App/..."). It lives in a static library, so a
// program registers it once at start-up, before any widget loads a picture.
namespace AppResources {
void init();
}
