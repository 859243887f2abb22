#pragma once

// The program record by name: inside the host only. Add-ons get it through
// AddonBase, so it is not part of the SDK headers.
#include "program/programRecord.h"

namespace molvi {

extern MOLVI_HOST_EXPORT Program program;

// Puts back every add-on folder an install cut off between its renames left
// missing, and removes what installs left in their staging folder. Only while
// no install runs: at start-up, before the installed add-ons are read.
MOLVI_HOST_EXPORT void recoverAddonInstalls();

} // namespace molvi
