#pragma once

#include <filesystem>
#include <string>

namespace molvi::publish {

// Installer signing keys: a key file holds the 32-byte Ed25519 seed as 64 hex
// digits (nothing else but blanks and line ends).

// Writes a new key file (readable by its owner only; an existing file is
// never overwritten) and returns the public key in hex.
std::string makeKey(const std::filesystem::path &keyFile);
// The public key of a key file, in hex, for -DMOLVI_INSTALLER_PUBLIC_KEY.
std::string publicKey(const std::filesystem::path &keyFile);
// The detached signature text of `installer` as `version` (the program's
// "<installer>.sig" format). Throws std::runtime_error on a bad key or file.
std::string signatureText(const std::filesystem::path &installer, const std::string &version,
                          const std::filesystem::path &keyFile);

// The file's SHA-256 as 64 lower-case hex digits. Throws std::runtime_error
// when the file cannot be read.
std::string fileSha256(const std::filesystem::path &file);

} // namespace molvi::publish
