#pragma once

// The settings store by name: inside the host only. Add-ons get it through
// AddonBase, so it is not part of the SDK headers.
#include "program/settingStore.h"

namespace molvi {

// The program's one store, built at start-up by setting.build(). Never
// destroyed: its watcher runs until the process ends, and a destructor run
// while the process ends would wait for a watcher the system has stopped.
extern MOLVI_HOST_EXPORT SettingFunctions &setting;

} // namespace molvi
