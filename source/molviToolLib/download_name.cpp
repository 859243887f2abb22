/*
 * Turns a Content-Disposition value or a link into a file name that can be created on disk. The
 * two sources are independent: nameFromDisposition reads header parameters, nameFromLink reads the
 * last path segment, and both decode percent escapes and check the bytes as UTF-8 through the same
 * helpers. What they return can still hold slashes, control characters or device names, so a
 * caller passes it through safeFileName before using it as a path. Nothing here throws or keeps
 * state; an empty string means that no name was found.
 */
#include "molviToolLib/download_name.h"

#include "molviToolLib/link.h"

#include <QList>
#include <QUrl>

namespace molvi::download {

namespace {

// Percent-decodes `text`; nullopt when a "%" is not followed by two hex digits.
std::optional<QByteArray> percentDecoded(const QByteArray &text) {
    // The output is at most as long as the input, so one reservation covers it. "a%20b" gives "a
    // b", while "50%" gives nullopt because two more characters must follow the sign.
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        if (c != '%') {
            out.append(c);
            continue;
        }
        if (i + 2 >= text.size() || !isxdigit(static_cast<unsigned char>(text.at(i + 1))) ||
            !isxdigit(static_cast<unsigned char>(text.at(i + 2))))
            return std::nullopt;
        out.append(static_cast<char>(QByteArray::fromHex(text.mid(i + 1, 2)).at(0)));
        i += 2;
    }
    return out;
}

// The bytes as UTF-8 text when they are valid UTF-8.
std::optional<QString> strictUtf8(const QByteArray &bytes) {
    // fromUtf8 puts a replacement character where bytes are malformed, and that encodes to other
    // bytes than came in, so the round trip exposes the damage.
    const QString text = QString::fromUtf8(bytes);
    if (text.toUtf8() != bytes)
        return std::nullopt;
    return text;
}

// The parameters of a header value: `type; a=b; c="d"`, names lower-cased.
QList<QPair<QByteArray, QByteArray>> parameters(const QByteArray &value) {
    QList<QPair<QByteArray, QByteArray>> out;
    // At the top of the loop i stands on a ';' or is -1 once none is left. The type before the
    // first ';' is skipped, and a value without ';' gives an empty list.
    qsizetype i = value.indexOf(';');
    while (i >= 0 && i < value.size()) {
        ++i; // past ';'
        while (i < value.size() && (value.at(i) == ' ' || value.at(i) == '\t'))
            ++i;
        const qsizetype eq = value.indexOf('=', i);
        const qsizetype semi = value.indexOf(';', i);
        // A parameter without '=' before the next ';' is skipped. When no '=' and no ';' remain,
        // semi is -1 and the loop ends.
        if (eq < 0 || (semi >= 0 && semi < eq)) {
            i = semi;
            continue;
        }
        const QByteArray name = value.mid(i, eq - i).trimmed().toLower();
        i = eq + 1;
        while (i < value.size() && (value.at(i) == ' ' || value.at(i) == '\t'))
            ++i;
        QByteArray text;
        if (i < value.size() && value.at(i) == '"') {
            // A quoted string with backslash escapes.
            for (++i; i < value.size() && value.at(i) != '"'; ++i) {
                if (value.at(i) == '\\' && i + 1 < value.size())
                    ++i;
                text.append(value.at(i));
            }
            // The search starts at the closing quote, so a ';' inside the quotes stays in the
            // text: filename="a;b.txt" gives a;b.txt. With no closing quote, the text runs to the
            // end of the value.
            i = value.indexOf(';', i);
        } else {
            const qsizetype end = value.indexOf(';', i);
            text = value.mid(i, end < 0 ? -1 : end - i).trimmed();
            i = end;
        }
        out.append({name, text});
    }
    return out;
}

bool reservedDeviceName(const QString &name) {
    // Windows takes these as devices with any extension and any case.
    const QString stem = name.section('.', 0, 0).trimmed().toUpper();
    static const QStringList fixed = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    if (fixed.contains(stem))
        return true;
    if (stem.size() == 4 && (stem.startsWith("COM") || stem.startsWith("LPT"))) {
        const QChar digit = stem.at(3);
        return digit >= '1' && digit <= '9';
    }
    return false;
}

} // namespace

QString nameFromDisposition(const QByteArray &value) {
    // A usable filename* returns at once wherever it stands; the first non-empty plain filename is
    // merely remembered until all parameters were seen. A filename* with missing quotes, bad
    // escapes or another charset is passed over, so the plain one can still win.
    QString plain;
    for (const auto &[name, text] : parameters(value)) {
        if (name == "filename*") {
            // charset'language'percent-encoded
            const qsizetype first = text.indexOf('\'');
            const qsizetype second = first < 0 ? -1 : text.indexOf('\'', first + 1);
            if (second < 0)
                continue;
            const QByteArray charset = text.left(first).toLower();
            const std::optional<QByteArray> bytes = percentDecoded(text.mid(second + 1));
            if (!bytes)
                continue;
            if (charset == "utf-8") {
                if (const std::optional<QString> decoded = strictUtf8(*bytes))
                    return *decoded;
            } else if (charset == "iso-8859-1") {
                return QString::fromLatin1(*bytes);
            }
        } else if (name == "filename" && plain.isEmpty()) {
            // Servers often send raw UTF-8 here; anything else is taken as Latin-1.
            plain = strictUtf8(text).value_or(QString::fromLatin1(text));
        }
    }
    return plain;
}

QString nameFromLink(const QString &url) {
    QString path = link::split(url).path;
    const qsizetype slash = std::max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
    QString name = path.mid(slash + 1);
    // Path parameters are cut before decoding, so an escaped %3B remains part of the name:
    // "a%3Bb.zip;v=1" becomes "a;b.zip".
    if (const qsizetype semicolon = name.indexOf(';'); semicolon >= 0)
        name.truncate(semicolon);
    const std::optional<QByteArray> bytes = percentDecoded(name.toUtf8());
    if (!bytes)
        return name;
    return strictUtf8(*bytes).value_or(name);
}

QString safeFileName(const QString &name) {
    QString out;
    out.reserve(name.size());
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || QStringLiteral("<>:\"/\\|?*").contains(c))
            out.append('_');
        else
            out.append(c);
    }
    // Windows drops trailing dots and blanks, so a name must not rely on them.
    while (!out.isEmpty() && (out.endsWith('.') || out.endsWith(' ')))
        out.chop(1);
    while (out.startsWith(' '))
        out.remove(0, 1);
    if (out.isEmpty())
        return QString();
    if (reservedDeviceName(out))
        out.prepend('_');
    // Most file systems take 255 bytes; room is left for " (n)" and the temporary suffix.
    constexpr int kMaxBytes = 200;
    if (out.toUtf8().size() > kMaxBytes) {
        const qsizetype dot = out.lastIndexOf('.');
        // An extension counts up to 16 characters with its dot, and a dot in first place starts
        // none. With 300 letters "a" and ".zip", the stem is cut to 196 bytes and the extension
        // stays.
        QString extension = dot > 0 && out.size() - dot <= 16 ? out.mid(dot) : QString();
        QString stem = out.left(out.size() - extension.size());
        while (!stem.isEmpty() && (stem + extension).toUtf8().size() > kMaxBytes) {
            stem.chop(1);
            // Chopping the low half of a surrogate pair leaves a lone high half, which is no
            // character, so it goes too.
            if (!stem.isEmpty() && stem.at(stem.size() - 1).isHighSurrogate())
                stem.chop(1);
        }
        out = stem + extension;
        // The cut may have exposed a dot or blank in the middle of the old name, so the end is
        // trimmed again.
        while (!out.isEmpty() && (out.endsWith('.') || out.endsWith(' ')))
            out.chop(1);
    }
    return out;
}

} // namespace molvi::download
