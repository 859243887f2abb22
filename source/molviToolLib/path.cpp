#include "molviToolLib/path.h"

namespace molvi::path {

namespace {

bool isSep(QChar c) {
    return c == QLatin1Char('/') || c == QLatin1Char('\\');
}

bool isDriveLetter(QChar c) {
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

// Drive of a Windows path: "C:", or "\\server\share" for a network path; empty otherwise.
QString windowsDrive(const QString &path) {
    if (path.size() >= 2 && path[1] == QLatin1Char(':') && isDriveLetter(path[0]))
        return path.left(2);
    // Network path: exactly two leading separators, then server and share.
    if (path.size() >= 3 && isSep(path[0]) && isSep(path[1]) && !isSep(path[2])) {
        int i = 2;
        while (i < path.size() && !isSep(path[i]))
            ++i;
        // Without a share the drive ends at the server, so a separator after
        // it stays the root whether or not more follow.
        if (i + 1 < path.size() && !isSep(path[i + 1])) {
            ++i;
            while (i < path.size() && !isSep(path[i]))
                ++i;
        }
        return path.left(i);
    }
    return {};
}

QString driveOf(const QString &path, PathStyle style) {
    return style == PathStyle::Windows ? windowsDrive(path) : QString();
}

bool startsWithSep(const QString &text) {
    return !text.isEmpty() && isSep(text[0]);
}

} // namespace

QChar separator(PathStyle style) {
    return style == PathStyle::Windows ? QLatin1Char('\\') : QLatin1Char('/');
}

QString format(const QString &input, PathStyle style) {
    const QChar sep = separator(style);
    QString path = input;
    path.replace(QLatin1Char('/'), sep).replace(QLatin1Char('\\'), sep);

    QString drive = driveOf(path, style);
    QString rest = path.mid(drive.size());
    if (drive.size() > 2) {
        // A network drive keeps its two leading separators; its inner runs collapse.
        QStringList pieces = drive.mid(2).split(sep, Qt::SkipEmptyParts);
        drive = QString(2, sep) + pieces.join(sep);
    }
    const bool rooted = startsWithSep(rest);

    QStringList parts;
    for (const QString &part : rest.split(sep, Qt::SkipEmptyParts)) {
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            if (!parts.isEmpty() && parts.last() != QLatin1String(".."))
                parts.removeLast();
            else if (!rooted)
                parts << part; // a leading ".." of a relative path stays
            continue;          // directly after a root it is dropped
        }
        parts << part;
    }

    // A drive counts only at the very start: a later name that looks like one
    // ("C:" after a dropped ".") keeps a "." before it, so the result still
    // names a place relative to the current folder, and formats to itself.
    if (style == PathStyle::Windows && drive.isEmpty() && !rooted && !parts.isEmpty() &&
        !windowsDrive(parts.first()).isEmpty())
        parts.prepend(QStringLiteral("."));

    QString out = drive;
    if (rooted)
        out += sep;
    out += parts.join(sep);
    if (out.isEmpty())
        return QStringLiteral(".");
    return out;
}

QString join(const QStringList &parts, PathStyle style) {
    const QChar sep = separator(style);
    QString resultDrive;
    QString resultPath;
    bool first = true;
    for (const QString &part : parts) {
        if (part.isEmpty())
            continue;
        const QString drive = driveOf(part, style);
        const QString rest = part.mid(drive.size());
        if (first) {
            resultDrive = drive;
            resultPath = rest;
            first = false;
            continue;
        }
        if (startsWithSep(rest)) {
            // Rooted: starts again, keeping the drive so far unless it names its own.
            if (!drive.isEmpty() || resultDrive.isEmpty())
                resultDrive = drive;
            resultPath = rest;
            continue;
        }
        if (!drive.isEmpty() && drive.compare(resultDrive, Qt::CaseInsensitive) != 0) {
            // Another drive: everything before is discarded.
            resultDrive = drive;
            resultPath = rest;
            continue;
        }
        if (!drive.isEmpty())
            resultDrive = drive;
        if (!resultPath.isEmpty() && !isSep(resultPath.back()))
            resultPath += sep;
        resultPath += rest;
    }
    // A network drive followed by a relative part needs its separator.
    if (!resultPath.isEmpty() && !startsWithSep(resultPath) && resultDrive.size() > 2)
        resultPath.prepend(sep);
    return format(resultDrive + resultPath, style);
}

std::optional<QString> split(const QString &path, int mode, PathStyle style) {
    const QString drive = driveOf(path, style);
    const QString rest = path.mid(drive.size());
    int last = rest.size() - 1;
    while (last >= 0 && !isSep(rest[last]))
        --last;
    const QString base = rest.mid(last + 1);

    // The extension starts at the last dot that does not only lead the name.
    int leading = 0;
    while (leading < base.size() && base[leading] == QLatin1Char('.'))
        ++leading;
    const int dot = base.lastIndexOf(QLatin1Char('.'));
    const bool hasExtension = dot >= leading && leading < base.size();

    switch (mode) {
    case 0:
        return base;
    case 1:
        return hasExtension ? base.left(dot) : base;
    case 2:
        return hasExtension ? base.mid(dot) : QString();
    case 3: {
        QString head = rest.left(last + 1);
        int end = head.size();
        while (end > 0 && isSep(head[end - 1]))
            --end;
        // A root keeps its separators.
        if (end > 0)
            head.truncate(end);
        return drive + head;
    }
    default:
        return std::nullopt;
    }
}

bool isAbsolute(const QString &path, PathStyle style) {
    if (style == PathStyle::Windows) {
        const QString drive = windowsDrive(path);
        if (drive.size() > 2)
            return true;
        return !drive.isEmpty() && startsWithSep(path.mid(drive.size()));
    }
    return startsWithSep(path);
}

QStringList safeRelativeParts(const QString &entryName) {
    QString name = entryName;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // A drive letter is dropped like a leading separator.
    if (name.size() >= 2 && name[1] == QLatin1Char(':') && isDriveLetter(name[0]))
        name.remove(0, 2);
    QStringList parts;
    for (const QString &part : name.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String(".") || part == QLatin1String(".."))
            continue;
        parts << part;
    }
    return parts;
}

QString appendName(const QString &folder, const QString &name, PathStyle style) {
    if (folder.isEmpty())
        return name;
    if (isSep(folder.back()))
        return folder + name;
    return folder + separator(style) + name;
}

} // namespace molvi::path
