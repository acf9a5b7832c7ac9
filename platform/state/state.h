#pragma once
// The provider container and every provider kind, for application code.
#include "platform/state/async_value.h"
#include "platform/state/notifier.h"
#include "platform/state/provider_container.h"
#include "platform/state/providers.h"
