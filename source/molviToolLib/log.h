#pragma once

// The program's one logger by name: inside the program's own libraries only.
// Add-ons get it through AddonBase, so it is not part of the SDK headers.
#include "molviToolLib/logger.h"

namespace molvi {

extern MOLVI_TOOL_EXPORT Logger log;

} // namespace molvi
