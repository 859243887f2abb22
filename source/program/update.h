#pragma once

#include "host/export.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace molvi::installer {

// A signed installer carries a detached signature file "<installer>.sig":
//
//   molvi-installer-signature-1
//   version: 5.2.0
//   sha256: <SHA-256 of the installer, 64 lower-case hex digits>
//   signature: <Ed25519 signature of the three lines above, each ending in
//               "\n", 128 hex digits>
//
// The version is signed with the file, so an old installer cannot pass as a
// new one.

// The text the signature covers.
QByteArray signedMessage(const QString &version, const QByteArray &sha256Hex);

// Checks `file` against `signatureText` with the hex Ed25519 public key. The
// signed version on success, else nullopt and `error` says why.
std::optional<QString> verify(const QString &file, const QByteArray &signatureText,
                              const QByteArray &publicKeyHex, QString *error);

} // namespace molvi::installer
