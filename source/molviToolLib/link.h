#pragma once

// Link texts taken apart and resolved as RFC 3986 does, on the text itself:
// nothing is decoded, encoded, re-cased or otherwise normalised, so every
// byte that resolution keeps is the caller's. Internal to the tool library.

#include <QString>
#include <optional>

namespace molvi::link {

// The five components of a link text; an absent component differs from an
// empty one ("http://h?" has an empty query, "http://h" none).
struct Parts {
    std::optional<QString> scheme;
    std::optional<QString> authority;
    QString path;
    std::optional<QString> query;
    std::optional<QString> fragment;
};

// Splits by the component delimiters alone (a scheme only when it is one by
// the grammar, else the text before ":" belongs to the path); never fails.
Parts split(const QString &text);

// Like split, but nullopt when the text is no valid reference: a malformed
// scheme, host or port, an unclosed "[", a control character.
std::optional<Parts> parse(const QString &text);

// The target of `reference` against `base`, both already parsed.
Parts resolve(const Parts &base, const Parts &reference);

// The components put back together.
QString compose(const Parts &parts);

} // namespace molvi::link
