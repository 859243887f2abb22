#pragma once

// Inside the host only: the text of a caught failure, for log lines and
// failure reasons.
#include <QString>

#include <exception>

namespace molvi {

inline QString describe(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("未知错误");
    }
}

} // namespace molvi
