#pragma once

// Where a download's file name comes from, and how it is made safe to create
// on Windows and Linux alike. Internal to the tool library.

#include <QByteArray>
#include <QString>

namespace molvi::download {

// The name a Content-Disposition header value gives (RFC 6266): `filename*`
// (RFC 8187, UTF-8 or ISO-8859-1) before `filename`; empty when it gives none.
// The name is returned as sent: make it safe with safeFileName.
QString nameFromDisposition(const QByteArray &value);

// The last path segment of a link, percent-decoded as UTF-8 (kept as written
// when the bytes are no UTF-8); empty when the path ends in "/".
QString nameFromLink(const QString &url);

// `name` as one file name that both Windows and Linux accept: no folder part,
// `<>:"/\|?*` and control characters become "_", trailing dots and blanks go,
// a reserved device name (CON, NUL, COM1, ...) gets a "_" in front, and it is
// cut to 200 UTF-8 bytes keeping its extension (room for " (n)" and a temporary suffix). Empty when nothing
// usable is left ("", ".", "..").
QString safeFileName(const QString &name);

} // namespace molvi::download
