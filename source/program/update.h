#pragma once

#include "host/export.h"

#include "molviToolLib/outcome.h"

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

// What a build trusts: the hex Ed25519 public key of the signature file, and
// on Windows the SHA-1 thumbprint of the certificate that must have made the
// installer's Authenticode signature. Either may be empty.
struct Trust {
    QByteArray publicKey;
    QByteArray signerThumbprint;
};

// The trust this build was configured with.
Trust builtTrust();

// A usable Ed25519 public key: 64 hex digits.
bool isKey(const QByteArray &publicKeyHex);

// Whether `trust` can tell a genuine installer from any other: a key
// everywhere; on Windows a signer thumbprint also serves (the system's trust
// check then stands for the signature file). Without it an update can only
// be offered as a link to the web site.
bool canVerify(const Trust &trust);

// Blocking (a worker's job): checks the downloaded installer at `path`, whose
// address was `url`, against `trust`: the signature file "<url>.sig" with the
// key when there is one (its version must be newer than the running one),
// then the platform's trust check. The version the installer brings (the
// signed one, else `offered`), or the reason it is refused.
Outcome<QString> check(const QString &path, const QString &url, const Trust &trust, const QString &offered);

// The text the signature covers.
QByteArray signedMessage(const QString &version, const QByteArray &sha256Hex);

// Checks `file` against `signatureText` with the hex Ed25519 public key. The
// signed version on success, else nullopt and `error` says why.
std::optional<QString> verify(const QString &file, const QByteArray &signatureText,
                              const QByteArray &publicKeyHex, QString *error);

} // namespace molvi::installer
