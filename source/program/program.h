#pragma once

// The program record by name: inside the host only. Add-ons get it through
// AddonBase, so it is not part of the SDK headers.
#include "program/programRecord.h"

namespace molvi {

extern MOLVI_HOST_EXPORT Program program;

} // namespace molvi
