/*
 * Stores the addresses of the four host objects, which must outlive their use here.
 */
#include "addon/addonBase.h"

namespace molvi {

void AddonBase::set(Program &hostProgram, Logger &hostLog, SettingFunctions &hostSetting,
                    Window &hostWindow) {
    program = &hostProgram;
    log = &hostLog;
    setting = &hostSetting;
    window = &hostWindow;
}

} // namespace molvi
