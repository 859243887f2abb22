#pragma once

#include "molviToolLib/export.h"

#include <QString>
#include <optional>

namespace molvi {

// Running a command line through the system's command interpreter.
// Never pass text taken from files, the network or the user into `command`.
class MOLVI_TOOL_EXPORT System {
public:
    // With `pause`: waits for the command and returns its standard output.
    // Without: starts it and returns nullopt at once; its output is discarded.
    static std::optional<QString> easyCmd(const QString &command, bool pause = false);
};

} // namespace molvi
