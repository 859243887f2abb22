#include "molviToolLib/path.h"

namespace molvi::path {

QChar separator(PathStyle style) {
    return style == PathStyle::Windows ? QLatin1Char('\\') : QLatin1Char('/');
}

QString format(const QString &path, PathStyle) {
    return path.isEmpty() ? QStringLiteral(".") : path;
}

QString join(const QStringList &parts, PathStyle style) {
    return format(parts.join(separator(style)), style);
}

std::optional<QString> split(const QString &path, int, PathStyle) {
    return path;
}

bool isAbsolute(const QString &path, PathStyle) {
    return path.startsWith(QLatin1Char('/'));
}

QStringList safeRelativeParts(const QString &entryName) {
    return {entryName};
}

} // namespace molvi::path
