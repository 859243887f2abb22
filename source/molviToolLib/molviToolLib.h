#pragma once

#include "molviToolLib/export.h"

#include "molviToolLib/data.h"
#include "molviToolLib/error.h"
#include "molviToolLib/file.h"
#include "molviToolLib/info.h"
#include "molviToolLib/logger.h"
#include "molviToolLib/system.h"
#include "molviToolLib/web.h"

namespace molvi {

// The one place to reach every tool: the bases hold no state and share no names.
class MolviToolLib : public Data, public File, public Info, public System, public Web {};

// The one instance, shared by the program and every add-on.
extern MOLVI_TOOL_EXPORT MolviToolLib f;

// Start-up step 2: takes the environment facts and logs "程序api初始化成功！".
MOLVI_TOOL_EXPORT void readyToolLib();

} // namespace molvi
