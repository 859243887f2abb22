#pragma once

#include "molviToolLib/export.h"

#include <functional>

class QThreadPool;

namespace molvi {

// Runs `task` on `pool` (fire and forget). Use this instead of
// QThreadPool::start for tasks that read what the caller set up: it also
// tells ThreadSanitizer about the hand-over, which it cannot see through
// Qt's own futex-based locks.
MOLVI_TOOL_EXPORT void runOnPool(QThreadPool *pool, std::function<void()> task);

} // namespace molvi
