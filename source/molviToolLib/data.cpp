/*
 * Stateless helpers that strip characters, compare and sort dotted versions, and shorten large
 * counts. Both version functions turn each text into a list of digit strings, compare those lists
 * position by position and return the original texts. Since the components stay text, a long one
 * cannot overflow.
 */
#include "molviToolLib/data.h"

#include "molviToolLib/error.h"

#include <QVector>
#include <algorithm>

namespace molvi {

namespace {

// The numeric components of a dotted version as digit texts without leading
// zeros, so components of any length compare; any non-number is an error.
QStringList versionKey(const QString &version) {
    // For example, "1.010.0" becomes "1", "10", "0".
    QStringList key;
    const QStringList parts = version.split(QLatin1Char('.'));
    key.reserve(parts.size());
    for (const QString &part : parts) {
        // Only plain decimal digits count: no blanks, signs or other digit scripts.
        const bool digits = !part.isEmpty() && std::all_of(part.begin(), part.end(), [](QChar c) {
            return c >= QLatin1Char('0') && c <= QLatin1Char('9');
        });
        // An empty component fails too, so "1..2", "1." and an empty version all throw.
        if (!digits)
            throw Error(QStringLiteral("版本号%1中的%2不是整数").arg(version, part));
        int zeros = 0;
        // Stops before the last digit, so "000" becomes "0" and not an empty text.
        while (zeros + 1 < part.size() && part[zeros] == QLatin1Char('0'))
            ++zeros;
        key.push_back(part.mid(zeros));
    }
    return key;
}

// Two digit texts without leading zeros: the longer is the greater number,
// equally long ones compare digit by digit.
int compareNumbers(const QString &a, const QString &b) {
    // Without this step "9" would sort above "10", because a text comparison looks at the first
    // digit first.
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    const int order = a.compare(b);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

// Position by position; a prefix is the smaller one.
int compareKeys(const QStringList &a, const QStringList &b) {
    const int n = std::min(a.size(), b.size());
    for (int i = 0; i < n; ++i) {
        // The first difference decides, so 1.10 is greater than 1.9 whatever follows.
        if (const int order = compareNumbers(a[i], b[i]))
            return order;
    }
    if (a.size() == b.size())
        return 0;
    // Missing components do not count as zero: "1.2" is smaller than "1.2.0".
    return a.size() < b.size() ? -1 : 1;
}

QString fixedWithUnit(double value, int decimals, const char *unit) {
    return QString::number(value, 'f', decimals) + QString::fromUtf8(unit);
}

} // namespace

QString Data::clearCharacters(const QString &text, const QString &mode) {
    // Option names must match whole and in the same case; "Space" removes nothing.
    return clearCharacters(text, mode.split(QLatin1Char('+')));
}

QString Data::clearCharacters(const QString &text, const QStringList &mode) {
    QString out = text;
    auto removeAll = [&out](const QString &characters) {
        QString kept;
        kept.reserve(out.size());
        for (const QChar c : out) {
            if (!characters.contains(c))
                kept += c;
        }
        out = kept;
    };
    if (mode.contains(QStringLiteral("escape")))
        removeAll(QStringLiteral("\n\v\r\t"));
    if (mode.contains(QStringLiteral("space")))
        removeAll(QStringLiteral(" "));
    if (mode.contains(QStringLiteral("slash")))
        removeAll(QStringLiteral("/\\"));
    if (mode.contains(QStringLiteral("illegalPath")))
        removeAll(QStringLiteral("*?\"<>|"));
    return out;
}

QString Data::compareVersionCode(const QString &version1, const QString &version2) {
    // On a tie the first text wins: "1.02" against "1.2" returns "1.02".
    return compareKeys(versionKey(version1), versionKey(version2)) >= 0 ? version1 : version2;
}

QStringList Data::sortVersionCode(const QStringList &version, bool reverse, bool repeat) {
    QStringList list = version;
    // Duplicates are compared as text, so "1.2" and "1.02" both stay although they are numerically
    // equal.
    if (!repeat)
        list.removeDuplicates();
    // Each version is parsed once, before sorting, so a malformed one throws before any
    // comparison.
    QVector<std::pair<QStringList, QString>> keyed;
    keyed.reserve(list.size());
    for (const QString &v : list)
        keyed.push_back({versionKey(v), v});
    std::stable_sort(keyed.begin(), keyed.end(), [reverse](const auto &a, const auto &b) {
        const int order = compareKeys(a.first, b.first);
        // Turning the comparison round, instead of reversing the result, keeps equal versions in
        // their input order in both directions.
        return reverse ? order > 0 : order < 0;
    });
    QStringList out;
    out.reserve(keyed.size());
    for (const auto &entry : keyed)
        out << entry.second;
    return out;
}

QString Data::numberAddUnit(double value) {
    static const char *const units[] = {"", "万", "亿", "兆"};
    constexpr int last = 3;
    for (int i = 0; i < last; ++i) {
        // The unit's index is also the number of decimals. 12345 is divided once to 1.2345 and
        // gives "1.2万", while 5 stays "5". A negative value is below 1 at once, so it gets no
        // unit.
        if (value / 10000 < 1)
            return fixedWithUnit(value, i, units[i]);
        value /= 10000;
    }
    // There is no larger unit, so the number before the last one can grow past 10000.
    return fixedWithUnit(value, last, units[last]);
}

} // namespace molvi
