/*
 * Creates signing keys, derives their public half and signs a program installer with libsodium.
 * The key file holds only the seed, and the key pair is derived from it again on each use. Signing
 * checks the version, loads the keys, hashes the installer and signs a short text that carries the
 * version and the hash, so the installer's bytes are covered through their SHA-256. Failures
 * surface as exceptions.
 */
#include "sign.h"

#include <sodium.h>

#include <fstream>
#include <stdexcept>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace molvi::publish {

namespace {

// sodium_init returns 1 when the library is already initialised, so repeated calls pass and only a
// negative result is an error.
void ready() {
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium cannot start");
}

std::string hex(const unsigned char *data, size_t size) {
    // sodium_bin2hex also writes a terminating NUL, so 32 bytes need 65 characters; pop_back then
    // leaves 64.
    std::string text(size * 2 + 1, '\0');
    sodium_bin2hex(text.data(), text.size(), data, size);
    text.pop_back();
    return text;
}

struct Keys {
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
    unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
    // Runs on exceptions too, for example when the installer cannot be read after the keys were
    // loaded.
    ~Keys() { sodium_memzero(secretKey, sizeof secretKey); }
};

void readKeys(const fs::path &keyFile, Keys &keys) {
    std::ifstream in(keyFile, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read the key file " + keyFile.string());
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string digits;
    for (char c : text) {
        if (c != ' ' && c != '\n' && c != '\r' && c != '\t')
            digits += c;
    }
    unsigned char seed[crypto_sign_SEEDBYTES];
    size_t length = 0;
    const bool ok =
        digits.size() == 2 * sizeof seed &&
        sodium_hex2bin(seed, sizeof seed, digits.data(), digits.size(), nullptr, &length, nullptr) == 0 &&
        length == sizeof seed;
    // Wiped before the result is tested, because the throw below would otherwise skip it.
    sodium_memzero(digits.data(), digits.size());
    sodium_memzero(text.data(), text.size());
    if (!ok)
        throw std::runtime_error(keyFile.string() + " does not hold a key (64 hex digits)");
    crypto_sign_seed_keypair(keys.publicKey, keys.secretKey, seed);
    sodium_memzero(seed, sizeof seed);
}

} // namespace

std::string fileSha256(const fs::path &file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + file.string());
    crypto_hash_sha256_state state;
    crypto_hash_sha256_init(&state);
    std::vector<char> block(1 << 20);
    // The last, short read sets eof and ends the loop after its bytes are hashed: 2.5 MiB arrives
    // as 1, 1 and 0.5 MiB.
    while (in) {
        in.read(block.data(), static_cast<std::streamsize>(block.size()));
        const std::streamsize n = in.gcount();
        if (n > 0)
            crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char *>(block.data()),
                                      static_cast<unsigned long long>(n));
    }
    // Stopping without eof means a read error, and the digest would cover only part of the file.
    if (!in.eof())
        throw std::runtime_error("cannot read " + file.string());
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256_final(&state, digest);
    return hex(digest, sizeof digest);
}

namespace {

bool dottedVersion(const std::string &version) {
    // True while the last character seen is a digit, so "1.20" passes while "", ".1", "1..2" and
    // "1." fail.
    bool digit = false;
    for (char c : version) {
        if (c >= '0' && c <= '9')
            digit = true;
        else if (c == '.' && digit)
            digit = false;
        else
            return false;
    }
    return digit;
}

} // namespace

std::string makeKey(const fs::path &keyFile) {
    ready();
    unsigned char seed[crypto_sign_SEEDBYTES];
    randombytes_buf(seed, sizeof seed);
    std::string text = hex(seed, sizeof seed) + "\n";
    sodium_memzero(seed, sizeof seed);
    // O_EXCL makes creation fail if the file exists, and the mode applies from the moment it is
    // created.
    const int fd = ::open(keyFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        throw std::runtime_error("cannot create the key file " + keyFile.string() + ": " +
                                 std::error_code(errno, std::generic_category()).message());
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    sodium_memzero(text.data(), text.size());
    // close comes first in the condition so the descriptor is released even after a short write.
    if (::close(fd) != 0 || !written) {
        fs::remove(keyFile);
        throw std::runtime_error("cannot write the key file " + keyFile.string());
    }
    return publicKey(keyFile);
}

std::string publicKey(const fs::path &keyFile) {
    ready();
    Keys keys;
    readKeys(keyFile, keys);
    return hex(keys.publicKey, sizeof keys.publicKey);
}

std::string signatureText(const fs::path &installer, const std::string &version, const fs::path &keyFile) {
    ready();
    if (!dottedVersion(version))
        throw std::runtime_error("the program version must be whole numbers separated by \".\": " + version);
    Keys keys;
    readKeys(keyFile, keys);
    const std::string message =
        "molvi-installer-signature-1\nversion: " + version + "\nsha256: " + fileSha256(installer) + "\n";
    unsigned char signature[crypto_sign_BYTES];
    crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char *>(message.data()),
                         message.size(), keys.secretKey);
    // The signature line follows the signed bytes and is not part of them.
    return message + "signature: " + hex(signature, sizeof signature) + "\n";
}

} // namespace molvi::publish
