#pragma once
// The server's log file: the shared rotating log (the till and its installer keep theirs
// the same way).
#include "platform/logging/rotating_log.h"

namespace cloud {

using logging::RotatingLog;

}  // namespace cloud
