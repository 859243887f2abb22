#pragma once

#include "molviToolLib/export.h"

#include <QString>
#include <stdexcept>

namespace molvi {

// The one exception type of our libraries: failures that must reach the caller.
class MOLVI_TOOL_EXPORT Error : public std::runtime_error {
public:
    explicit Error(const QString &message)
        : std::runtime_error(message.toStdString()) {}
    explicit Error(const std::string &message)
        : std::runtime_error(message) {}
    explicit Error(const char *message)
        : std::runtime_error(message) {}

    QString message() const { return QString::fromStdString(what()); }
};

} // namespace molvi
