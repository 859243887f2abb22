#pragma once

// The settings store by name: inside the host only. Add-ons get it through
// AddonBase, so it is not part of the SDK headers.
#include "program/settingStore.h"

namespace molvi {

// The program's one store, built at start-up by setting.build().
extern MOLVI_HOST_EXPORT SettingFunctions setting;

} // namespace molvi
