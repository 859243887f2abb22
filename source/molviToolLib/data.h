#pragma once

#include "molviToolLib/export.h"

#include <QString>
#include <QStringList>

namespace molvi {

// Text, version-number and count helpers. Pure and static; safe from any thread.
class MOLVI_TOOL_EXPORT Data {
public:
    // Options "escape" (\n \v \r \t), "space" (plain blanks), "slash" (/ and \),
    // "illegalPath" (* ? " < > |), as "a+b" text or a list; unknown names are ignored.
    static QString clearCharacters(const QString &text, const QString &mode = QStringLiteral("escape+space"));
    static QString clearCharacters(const QString &text, const QStringList &mode);

    // The greater dotted version, returned exactly as passed (ties: version1).
    // Components are whole numbers of any length. Throws Error when a
    // component is not a whole number.
    static QString compareVersionCode(const QString &version1, const QString &version2);

    // Stable ascending (or descending) sort by numeric components; duplicates
    // are removed unless `repeat`. Throws Error on a non-numeric component.
    static QStringList sortVersionCode(const QStringList &version, bool reverse = false, bool repeat = false);

    // Count with a 10000-based Chinese unit: 0, 1.0万, 1.00亿, 1.000兆.
    static QString numberAddUnit(double value);
};

} // namespace molvi
