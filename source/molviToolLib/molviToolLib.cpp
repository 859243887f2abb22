#include "molviToolLib/molviToolLib.h"
#include "molviToolLib/log.h"

namespace molvi {

MolviToolLib f;

void readyToolLib() {
    // Fix the environment facts now, on the start-up thread.
    Info::USER_PATH();
    Info::REQUEST_HEADER();
    Info::WINDOWS_VERSION();
    log.info(QStringLiteral("程序api初始化成功！"));
}

} // namespace molvi
