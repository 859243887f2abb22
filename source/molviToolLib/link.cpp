/*
 * Takes link texts apart into Parts, checks them, resolves them and joins them again. split and
 * parse share splitText, which cuts at the delimiters from left to right; parse adds the checks of
 * isAuthority and its helpers. resolve picks each component from the reference or the base,
 * shaping the path with merge and removeDotSegments, and compose writes the result out. Components
 * are stored without their delimiters, and an absent optional tells compose to leave the delimiter
 * out.
 */
#include "molviToolLib/link.h"

#include <QStringList>

namespace molvi::link {

namespace {

// ASCII letters only; an accented letter fails, which QChar's own isLetter would accept.
bool isAlpha(QChar c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// ASCII only, so digits of other scripts do not pass as a port or an octet.
bool isDigit(QChar c) {
    return c >= '0' && c <= '9';
}

bool isHex(QChar c) {
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// scheme = ALPHA *( ALPHA / DIGIT / "+" / "-" / "." )
bool isScheme(QStringView text) {
    // The empty test must come first, since text[0] needs a character to read.
    if (text.isEmpty() || !isAlpha(text[0]))
        return false;
    for (QChar c : text) {
        if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.')
            return false;
    }
    return true;
}

// True for an empty text, which lets isAuthority accept "host:" with no port digits; isIpv4
// therefore tests for empty octets itself.
bool isAllDigits(QStringView text) {
    for (QChar c : text) {
        if (!isDigit(c))
            return false;
    }
    return true;
}

bool isIpv4(QStringView text) {
    const auto octets = text.split(QLatin1Char('.'));
    if (octets.size() != 4)
        return false;
    for (QStringView octet : octets) {
        if (octet.isEmpty() || octet.size() > 3 || !isAllDigits(octet) || octet.toInt() > 255 ||
            (octet.size() > 1 && octet[0] == '0'))
            return false;
    }
    return true;
}

// IPv6address of RFC 3986: eight groups of up to four hex digits, the last two
// possibly as a dotted IPv4 address, one run of zero groups written "::".
bool isIpv6(QStringView text) {
    // The second search starts one character after the first hit, so overlapping pairs count too
    // and ":::" is refused like "1::2::3".
    const qsizetype gap = text.indexOf(QLatin1String("::"));
    if (gap >= 0 && text.indexOf(QLatin1String("::"), gap + 1) >= 0)
        return false;
    int groups = 0;
    // Adds the groups of one side of the gap to the shared count; an empty side, as on the left of
    // "::1", adds none.
    auto countGroups = [&groups](QStringView side, bool ipv4Allowed) {
        if (side.isEmpty())
            return true;
        const auto parts = side.split(QLatin1Char(':'));
        for (qsizetype i = 0; i < parts.size(); ++i) {
            const QStringView group = parts[i];
            // A dotted address stands for 32 bits, so it counts as two groups, and it may only be
            // the very last part.
            if (ipv4Allowed && i == parts.size() - 1 && group.contains(QLatin1Char('.'))) {
                if (!isIpv4(group))
                    return false;
                groups += 2;
                continue;
            }
            // An empty part here comes from a stray single colon, as at the end of "1:2:".
            if (group.isEmpty() || group.size() > 4)
                return false;
            for (QChar c : group) {
                if (!isHex(c))
                    return false;
            }
            ++groups;
        }
        return true;
    };
    if (gap < 0)
        return countGroups(text, true) && groups == 8;
    return countGroups(text.left(gap), false) && countGroups(text.mid(gap + 2), true) && groups < 8;
}

// IP-literal = "[" ( IPv6address / IPv6addrz / IPvFuture ) "]", without the brackets.
bool isIpLiteral(QStringView text) {
    if (text.startsWith(QLatin1Char('v')) || text.startsWith(QLatin1Char('V'))) {
        const qsizetype dot = text.indexOf(QLatin1Char('.'));
        // dot < 2 covers both a missing dot (-1) and a missing version: "v.x" has its dot at 1,
        // "v1.x" at 2. Something must also follow the dot.
        if (dot < 2 || dot == text.size() - 1)
            return false;
        for (QChar c : text.mid(1, dot - 1)) {
            if (!isHex(c))
                return false;
        }
        return true;
    }
    // A zone, as RFC 6874 writes it: "%25" and at least one character.
    const qsizetype zone = text.indexOf(QLatin1String("%25"));
    // "fe80::1%25" ends right after the marker and is refused; "fe80::1%25eth0" goes on with
    // "fe80::1" alone.
    if (zone >= 0 && zone + 3 == text.size())
        return false;
    return isIpv6(zone >= 0 ? text.left(zone) : text);
}

// authority = [ userinfo "@" ] host [ ":" port ]; outside an IP literal no
// "[" or "]", and the port is digits (or empty).
bool isAuthority(QStringView text) {
    // Without an "@" the index is -1, so mid(at + 1) below keeps the whole text as host and port.
    const qsizetype at = text.lastIndexOf(QLatin1Char('@'));
    const QStringView userinfo = at < 0 ? QStringView() : text.left(at);
    QStringView hostPort = text.mid(at + 1);
    if (userinfo.contains(QLatin1Char('[')) || userinfo.contains(QLatin1Char(']')))
        return false;
    QStringView port;
    if (hostPort.startsWith(QLatin1Char('['))) {
        // For "[::1]:80" close is 4, the literal is "::1", rest is ":80" and the port "80".
        // Anything but a colon after the bracket is refused.
        const qsizetype close = hostPort.indexOf(QLatin1Char(']'));
        if (close < 0 || !isIpLiteral(hostPort.mid(1, close - 1)))
            return false;
        const QStringView rest = hostPort.mid(close + 1);
        if (!rest.isEmpty() && !rest.startsWith(QLatin1Char(':')))
            return false;
        port = rest.mid(1);
    } else {
        // Cutting at the first colon leaves a second one in the port, where the digit test refuses
        // it. An IPv6 address without brackets fails this way.
        const qsizetype colon = hostPort.indexOf(QLatin1Char(':'));
        if (colon >= 0) {
            port = hostPort.mid(colon + 1);
            hostPort = hostPort.left(colon);
        }
        if (hostPort.contains(QLatin1Char('[')) || hostPort.contains(QLatin1Char(']')))
            return false;
    }
    return isAllDigits(port);
}

bool hasControl(const QString &text) {
    for (QChar c : text) {
        // Covers tab, CR and LF as well as DEL.
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return true;
    }
    return false;
}

// RFC 3986 5.2.4.
QString removeDotSegments(const QString &path) {
    // `in` is a view of what is still to be read, and each round shortens it or swaps it for a
    // final "/". For "/a/b/../c" the output grows to "/a/b", the ".." cuts it back to "/a", and
    // "/c" makes it "/a/c".
    QStringView in(path);
    QString out;
    out.reserve(path.size());
    while (!in.isEmpty()) {
        if (in.startsWith(QLatin1String("../"))) {
            in = in.mid(3);
        } else if (in.startsWith(QLatin1String("./"))) {
            in = in.mid(2);
        } else if (in.startsWith(QLatin1String("/./"))) {
            in = in.mid(2);
        } else if (in == QLatin1String("/.")) {
            in = QStringView(u"/");
        } else if (in.startsWith(QLatin1String("/../")) || in == QLatin1String("/..")) {
            in = in.size() == 3 ? QStringView(u"/") : in.mid(3);
            // Drops the last segment together with its slash. With nothing left to drop the output
            // stays empty, so "/../a" gives "/a" and cannot climb above the root.
            const qsizetype slash = out.lastIndexOf(QLatin1Char('/'));
            out.truncate(slash < 0 ? 0 : slash);
        } else if (in == QLatin1String(".") || in == QLatin1String("..")) {
            in = QStringView();
        } else {
            // The search starts at 1 so a leading slash stays with its segment: "/a/b" yields
            // "/a". From 0 the segment would be empty and the loop would not advance.
            const qsizetype next = in.indexOf(QLatin1Char('/'), 1);
            const QStringView segment = next < 0 ? in : in.left(next);
            out += segment;
            in = in.mid(segment.size());
        }
    }
    return out;
}

// RFC 3986 5.2.3.
QString merge(const Parts &base, const QString &path) {
    if (base.authority && base.path.isEmpty())
        return QLatin1Char('/') + path;
    // Everything after the base's last slash is replaced: "/b/c" with "x" gives "/b/x". A base
    // without a slash gives way entirely.
    const qsizetype slash = base.path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? path : base.path.left(slash + 1) + path;
}

} // namespace

namespace {

// The first of `delimiters` in `text` from `from` on, or the text's end.
qsizetype findAny(QStringView text, qsizetype from, QStringView delimiters) {
    for (qsizetype i = from; i < text.size(); ++i) {
        if (delimiters.contains(text[i]))
            return i;
    }
    // Giving the end instead of -1 lets callers pass the result straight to left and mid.
    return text.size();
}

// Splits as split does; `schemeCandidate` receives the text before a ":" that
// ends the first segment, whether or not it is a scheme.
Parts splitText(const QString &text, std::optional<QString> *schemeCandidate) {
    Parts parts;
    QStringView rest(text);
    // A ":" counts only if it comes before any "/", "?" or "#", so "a/b:c" has no scheme and no
    // candidate.
    const qsizetype end = findAny(rest, 0, u":/?#");
    if (end < rest.size() && rest[end] == ':') {
        if (schemeCandidate)
            *schemeCandidate = rest.left(end).toString();
        // When the text is no scheme, `rest` is left alone and the colon ends up in the path.
        if (isScheme(rest.left(end))) {
            parts.scheme = rest.left(end).toString();
            rest = rest.mid(end + 1);
        }
    }
    // "///p" yields an authority that is present but empty, and the path "/p".
    if (rest.startsWith(QLatin1String("//"))) {
        const qsizetype stop = findAny(rest, 2, u"/?#");
        parts.authority = rest.mid(2, stop - 2).toString();
        rest = rest.mid(stop);
    }
    // A "?" after "#" belongs to the fragment: "p#a?b" has the path "p", no query and the fragment
    // "a?b".
    const qsizetype pathEnd = findAny(rest, 0, u"?#");
    parts.path = rest.left(pathEnd).toString();
    rest = rest.mid(pathEnd);
    if (rest.startsWith(QLatin1Char('?'))) {
        const qsizetype stop = findAny(rest, 1, u"#");
        parts.query = rest.mid(1, stop - 1).toString();
        rest = rest.mid(stop);
    }
    if (rest.startsWith(QLatin1Char('#')))
        parts.fragment = rest.mid(1).toString();
    return parts;
}

} // namespace

Parts split(const QString &text) {
    return splitText(text, nullptr);
}

std::optional<Parts> parse(const QString &text) {
    // Tested on the whole text before splitting, so no component can carry a control character.
    if (hasControl(text))
        return std::nullopt;
    std::optional<QString> candidate;
    Parts parts = splitText(text, &candidate);
    // A ":" in the first segment that does not end a scheme ("1a:b", ":x")
    // fits no form of reference.
    if (candidate && !parts.scheme)
        return std::nullopt;
    if (parts.authority && !isAuthority(*parts.authority))
        return std::nullopt;
    return parts;
}

// RFC 3986 5.2.2, strict: a reference with a scheme replaces the base whole.
Parts resolve(const Parts &base, const Parts &reference) {
    Parts target;
    // Here nothing comes from the base, not even when both schemes are the same.
    if (reference.scheme) {
        target = reference;
        target.path = removeDotSegments(reference.path);
        return target;
    }
    if (reference.authority) {
        target.authority = reference.authority;
        target.path = removeDotSegments(reference.path);
        target.query = reference.query;
    } else {
        // An empty path keeps the base's path untouched. "?y" then replaces only the query, while
        // "#f" or an empty reference keeps the base's query too.
        if (reference.path.isEmpty()) {
            target.path = base.path;
            target.query = reference.query ? reference.query : base.query;
        } else {
            target.path = reference.path.startsWith(QLatin1Char('/'))
                              ? removeDotSegments(reference.path)
                              : removeDotSegments(merge(base, reference.path));
            target.query = reference.query;
        }
        target.authority = base.authority;
    }
    target.scheme = base.scheme;
    // Taken from the reference alone, so the base's fragment is dropped even for an empty
    // reference.
    target.fragment = reference.fragment;
    return target;
}

// RFC 3986 5.3.
QString compose(const Parts &parts) {
    // Tests presence, not content: an empty query still writes its "?". Composing the result of
    // split therefore gives back the same text.
    QString text;
    if (parts.scheme)
        text += *parts.scheme + QLatin1Char(':');
    if (parts.authority)
        text += QLatin1String("//") + *parts.authority;
    text += parts.path;
    if (parts.query)
        text += QLatin1Char('?') + *parts.query;
    if (parts.fragment)
        text += QLatin1Char('#') + *parts.fragment;
    return text;
}

} // namespace molvi::link
