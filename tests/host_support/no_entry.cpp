// A library that loads but offers no application entry point.
#include "platform/desktop/app_entry.h"

extern "C" TOLV_EXPORT int tolv_fixture_unrelated() { return 42; }
