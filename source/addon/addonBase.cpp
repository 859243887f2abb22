#include "addon/addonBase.h"

namespace molvi {

void AddonBase::set(Program &program, Logger &log, SettingFunctions &setting, Window &window) {
    this->program = &program;
    this->log = &log;
    this->setting = &setting;
    this->window = &window;
}

} // namespace molvi
