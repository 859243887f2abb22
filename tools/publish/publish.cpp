/*
 * Copies add-on packages, and on request an installer, into a folder tree to be served over HTTP,
 * and keeps the JSON files there that describe them. run first reads and checks all packages and
 * makes the signature, so bad input throws while the tree is still untouched. It then places the
 * files package by package, followed by the catalogue and last the program index, so new entries
 * point at files already in place. The helpers report failure by throwing, with the file named in
 * the message. JSON is held in ordered form, so members keep their order when a file is read and
 * written back.
 */
#include "publish.h"

#include "sign.h"

#include <algorithm>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <zip.h>

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

namespace molvi::publish {

namespace {

// An icon is a small picture; more than this is a mistake in the package.
constexpr zip_uint64_t kIconSizeLimit = 1024 * 1024;

json readJson(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path.string());
    // The text is read whole before parsing, so a syntax error can be reported with the path. An
    // empty file counts as an error too.
    std::stringstream text;
    text << in.rdbuf();
    try {
        return json::parse(text.str());
    } catch (const json::exception &e) {
        throw std::runtime_error(path.string() + " is not JSON: " + e.what());
    }
}

// Written whole through a temporary file, so a reader never sees half of it.
void writeFile(const fs::path &path, const std::string &bytes) {
    fs::create_directories(path.parent_path());
    // The temporary lies in the target's folder, so the rename stays within one file system. The
    // ending is appended to the full name (addon.json.publishing); iconFileName keeps icons off
    // names with this ending.
    fs::path temporary = path;
    temporary += ".publishing";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << bytes;
        // Most write errors only show when the buffer goes out on close.
        out.close();
        if (!out) {
            std::error_code ignored; // a half-written file is no use to anyone
            fs::remove(temporary, ignored);
            throw std::runtime_error("cannot write " + path.string());
        }
    }
    fs::rename(temporary, path);
}

// In the house layout: two-space indent, non-ASCII as itself, no final line end.
void writeJson(const fs::path &path, const json &value) {
    writeFile(path, value.dump(2));
}

std::string normalBase(std::string base) {
    if (base.rfind("http://", 0) != 0 && base.rfind("https://", 0) != 0)
        throw std::runtime_error("the base address must start with http:// or https://: " + base);
    // The prefix check above has already ruled out an empty string, so back() is valid. The final
    // slash lets run append "Code/addon/" directly.
    if (base.back() != '/')
        base += '/';
    return base;
}

bool isAddress(const std::string &text) {
    return text.rfind("http://", 0) == 0 || text.rfind("https://", 0) == 0;
}

// The ZIP entry a relative "icon" names, by the rule the program uses to find
// it in the installed folder (slash and backslash both separate); nothing
// when the path could lead out of the folder.
std::optional<std::string> iconEntry(const std::string &icon) {
    // The explicit length 2 makes the NUL part of the searched set. The colon rules out drive
    // letters such as "C:a.png".
    if (icon.empty() || icon.front() == '/' || icon.front() == '\\' ||
        icon.find_first_of(std::string_view(":\0", 2)) != std::string::npos)
        return std::nullopt;
    std::string entry;
    std::size_t start = 0;
    // Cuts the path at both separators and joins the parts with "/", as ZIP names are written:
    // "img\./a.png" gives "img/a.png". With a trailing slash start equals the size, which yields
    // one empty part that is skipped; after that start is past the end and the loop stops.
    while (start <= icon.size()) {
        std::size_t end = icon.find_first_of("/\\", start);
        if (end == std::string::npos)
            end = icon.size();
        const std::string part = icon.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".")
            continue;
        // Refused wherever it stands, even in "a/../b.png", which would stay inside the folder.
        if (part == "..")
            return std::nullopt;
        entry += (entry.empty() ? "" : "/") + part;
    }
    // Paths such as "." or "./" leave no part that could name a file.
    if (entry.empty())
        return std::nullopt;
    return entry;
}

// Where the icon is served beside the package: its own file name, unless
// that is a name the folder already uses.
std::string iconFileName(const std::string &entry, const std::string &id) {
    // Without a slash rfind returns npos, and npos + 1 is 0, so the whole entry is the name.
    const std::string name = entry.substr(entry.rfind('/') + 1);
    auto lower = [](std::string text) {
        for (char &c : text)
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
        return text;
    };
    // Compared without regard to ASCII case, because on a case-insensitive file system
    // "Addon.JSON" would overwrite the record. Such an icon is served as "icon-Addon.JSON".
    const std::string folded = lower(name);
    // 11 is the length of ".publishing"; the size test keeps the subtraction from wrapping for
    // shorter names.
    const bool taken = folded == "addon.json" || folded == lower(id + ".zip") ||
                       (folded.size() >= 11 && folded.compare(folded.size() - 11, 11, ".publishing") == 0);
    return taken ? "icon-" + name : name;
}

// The archive is opened for reading, so there are no changes to write and discarding it is enough.
struct ZipCloser {
    void operator()(zip_t *archive) const { zip_discard(archive); }
};
struct ZipFileCloser {
    void operator()(zip_file_t *file) const { zip_fclose(file); }
};

// The bytes of the plain file `entry` in the package; throws when the package
// is no ZIP, the entry is missing, not a plain file or larger than the cap.
std::string readIcon(const fs::path &zipPath, const std::string &entry) {
    int code = 0;
#ifdef _WIN32
    // libzip takes UTF-8 names on Windows.
    const std::u8string utf8 = zipPath.u8string();
    const std::string name(utf8.begin(), utf8.end());
#else
    const std::string name = zipPath.string();
#endif
    std::unique_ptr<zip_t, ZipCloser> archive(zip_open(name.c_str(), ZIP_RDONLY, &code));
    if (!archive) {
        // There is no archive to ask for its error, so the text is made from the code zip_open
        // stored. It is copied into a string before zip_error_fini releases the error object.
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        const std::string text = zip_error_strerror(&error);
        zip_error_fini(&error);
        throw std::runtime_error("package " + zipPath.string() + " cannot be read as a ZIP: " + text);
    }
    const std::string where = "package " + zipPath.string() + ": the icon \"" + entry + "\"";
    // Flags 0 ask for an exact, case-sensitive match of the full entry name.
    const zip_int64_t index = zip_name_locate(archive.get(), entry.c_str(), 0);
    if (index < 0)
        throw std::runtime_error(where + " is not in the package");
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive.get(), zip_uint64_t(index), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE))
        throw std::runtime_error(where + " cannot be read: " + zip_strerror(archive.get()));
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    bool plain = true;
    // Entries made on Unix carry the file mode in the upper 16 bits, and the mask 0170000 picks
    // out its type. A symbolic link with mode 0120777 gives 0120000 and is refused; 0 means no
    // type was recorded. For other systems, or when the attributes cannot be read, the entry
    // counts as plain.
    if (zip_file_get_external_attributes(archive.get(), zip_uint64_t(index), 0, &system, &attributes) == 0 &&
        system == ZIP_OPSYS_UNIX) {
        const zip_uint32_t type = (attributes >> 16) & 0170000;
        plain = type == 0 || type == 0100000; // a link or folder would not install as a picture
    }
    if (!plain)
        throw std::runtime_error(where + " is not a plain file");
    // Tested before the buffer is allocated, so the size stated in the archive cannot demand more
    // than the limit. Exactly 1 MiB still passes.
    if (stat.size > kIconSizeLimit)
        throw std::runtime_error(where + " is " + std::to_string(stat.size) + " bytes, more than the " +
                                 std::to_string(kIconSizeLimit / 1024 / 1024) + " MiB an icon may have");
    // Declared after the archive, so it is closed before the archive is discarded.
    std::unique_ptr<zip_file_t, ZipFileCloser> file(zip_fopen_index(archive.get(), zip_uint64_t(index), 0));
    if (!file)
        throw std::runtime_error(where + " cannot be read: " + zip_strerror(archive.get()));
    std::string bytes(std::size_t(stat.size), '\0');
    const zip_int64_t read = bytes.empty() ? 0 : zip_fread(file.get(), bytes.data(), bytes.size());
    // A short read is an error as well, otherwise the icon would be padded with zero bytes.
    if (read < 0 || zip_uint64_t(read) != stat.size)
        throw std::runtime_error(where + " cannot be read: " + zip_file_strerror(file.get()));
    return bytes;
}

} // namespace

// The id becomes both a folder name and the stem of the ZIP name, so it must be a single path
// component. The explicit length 4 includes the NUL among the forbidden characters. Dots inside a
// name are fine: "a..b" passes.
bool validId(const std::string &id) {
    static constexpr std::string_view forbidden("/\\:\0", 4);
    return !id.empty() && id != "." && id != ".." && id.find_first_of(forbidden) == std::string::npos;
}

// Percent-encodes one path segment byte by byte: "a b" becomes "a%20b", and the UTF-8 bytes C3 A9
// become "%C3%A9". A slash is encoded too, so whole paths must not be passed in.
std::string encodeSegment(const std::string &text) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string encoded;
    for (const char c : text) {
        // Where char is signed, a byte above 0x7F would be negative and index outside the digit
        // table.
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
            byte == '-' || byte == '.' || byte == '_' || byte == '~') {
            encoded += c;
        } else {
            encoded += '%';
            encoded += digits[byte >> 4];
            encoded += digits[byte & 0xF];
        }
    }
    return encoded;
}

namespace {

// "1.10.0" gives {1, 10, 0}. Empty text, "1..2", "v1" and "1.0-beta" give nothing, since a part
// must consist of digits.
std::optional<std::vector<unsigned long long>> versionParts(const std::string &text) {
    std::vector<unsigned long long> parts;
    std::string part;
    for (size_t i = 0; i <= text.size(); ++i) {
        // The extra round at the end of the text closes the last part. At most 18 digits keep
        // std::stoull in range.
        if (i == text.size() || text[i] == '.') {
            if (part.empty() || part.size() > 18)
                return std::nullopt;
            parts.push_back(std::stoull(part));
            part.clear();
        } else if (text[i] >= '0' && text[i] <= '9') {
            part += text[i];
        } else {
            return std::nullopt;
        }
    }
    return parts;
}

std::string versionOf(const json &record) {
    const auto version = record.find("version");
    return version != record.end() && version->is_string() ? version->get<std::string>() : std::string();
}

} // namespace

// Compares part by part as numbers, so "1.10" is newer than "1.9". Missing parts count as 0, so
// "1.2" and "1.2.0" are equal and neither is newer. A version that cannot be read makes the answer
// false, and run then publishes the package.
bool newerVersion(const std::string &a, const std::string &b) {
    const auto left = versionParts(a);
    const auto right = versionParts(b);
    if (!left || !right)
        return false;
    for (size_t i = 0; i < std::max(left->size(), right->size()); ++i) {
        const unsigned long long x = i < left->size() ? (*left)[i] : 0;
        const unsigned long long y = i < right->size() ? (*right)[i] : 0;
        if (x != y)
            return x > y;
    }
    return false;
}

// Returns the ids left alone because of keepNewer, in package order.
std::vector<std::string> run(const Options &options) {
    const std::string base = normalBase(options.base);
    const fs::path addonRoot = options.tree / "Code" / "addon";
    const fs::path catalogueFile = addonRoot / "addon.json";

    // The existing catalogue is extended, so add-ons that are not among the packages keep their
    // entries.
    json catalogue = fs::exists(catalogueFile) ? readJson(catalogueFile) : json::object();
    if (!catalogue.is_object())
        throw std::runtime_error(catalogueFile.string() + " is not a JSON object");

    // The program index changes only when asked (a version or an installer)
    // or when there is none yet.
    const fs::path indexFile = options.tree / "Code" / "program" / "index.json";
    const bool indexExists = fs::exists(indexFile);
    const bool writeIndex = options.programVersion || !options.installer.empty() || !indexExists;
    json programIndex = json::object();
    if (writeIndex && indexExists)
        programIndex = readJson(indexFile);
    if (!programIndex.is_object())
        programIndex = json::object();
    // The version asked for comes first, then the one already in the index, then the fallback.
    // Giving just an installer thus leaves a published "1.4.0" as it is.
    std::string version = options.fallbackVersion;
    if (options.programVersion)
        version = *options.programVersion;
    else if (programIndex.contains("version") && programIndex["version"].is_string())
        version = programIndex["version"].get<std::string>();

    // Check every package before anything is written.
    struct Item {
        std::string id;
        json record;
        fs::path zip;
        std::string iconName; // empty: the record's "icon" stays as it is
        std::string iconBytes;
    };
    std::vector<Item> items;
    for (const fs::path &package : options.packages) {
        json record = readJson(package / "addon.json");
        if (!record.is_object())
            throw std::runtime_error((package / "addon.json").string() + " is not a JSON object");
        if (!record.contains("id") || !record["id"].is_string() || !validId(record["id"].get<std::string>()))
            throw std::runtime_error((package / "addon.json").string() +
                                     ": \"id\" is missing or not a folder name");
        if (!record.contains("name") || !record["name"].is_string())
            throw std::runtime_error((package / "addon.json").string() + ": \"name\" is missing");
        // Copied out of the record, which is moved into the item below.
        const std::string id = record["id"];
        const fs::path zip = package / (id + ".zip");
        if (!fs::is_regular_file(zip))
            throw std::runtime_error("package " + zip.string() + " is missing");
        // A relative icon exists only in an installed folder; the server gets
        // its own copy so that a card can show it before the install.
        std::string iconName;
        std::string iconBytes;
        const auto icon = record.find("icon");
        const std::string path = icon != record.end() && icon->is_string() ? icon->get<std::string>() : "";
        if (!path.empty() && !isAddress(path)) {
            const std::optional<std::string> entry = iconEntry(path);
            if (!entry)
                throw std::runtime_error((package / "addon.json").string() + ": \"icon\" \"" + path +
                                         "\" is not a path inside the add-on's folder");
            iconBytes = readIcon(zip, *entry);
            iconName = iconFileName(*entry, id);
        }
        items.push_back({id, std::move(record), zip, std::move(iconName), std::move(iconBytes)});
    }

    std::string signature;
    if (!options.signKey.empty() && options.installer.empty())
        throw std::runtime_error("--sign-key needs --installer");
    if (!options.installer.empty()) {
        if (!fs::is_regular_file(options.installer))
            throw std::runtime_error("installer " + options.installer.string() + " is missing");
        // Signed with the same version that goes into the index below.
        if (!options.signKey.empty())
            signature = signatureText(options.installer, version, options.signKey);
    }

    std::vector<std::string> kept;
    for (auto &[id, record, zip, iconName, iconBytes] : items) {
        const fs::path target = addonRoot / id;
        const fs::path recordFile = target / "addon.json";
        // An add-on missing from the catalogue is published again even if its record is in the
        // tree, which restores its entry. With 1.10.0 published, a package 1.9.0 is kept back,
        // while an equal version is published again.
        if (options.keepNewer && fs::exists(recordFile) && catalogue.contains(id)) {
            const json published = readJson(recordFile);
            if (published.is_object() && newerVersion(versionOf(published), versionOf(record))) {
                kept.push_back(id);
                continue;
            }
        }
        // Earlier releases stay in the history; this release's entries win.
        if (fs::exists(recordFile)) {
            // Must happen before the record file is overwritten below. Published entries {1.0: A,
            // 1.1: B} and new ones {1.1: C, 1.2: D} merge to {1.0: A, 1.1: C, 1.2: D}.
            json previous = readJson(recordFile);
            if (previous.is_object() && previous.contains("history") && previous["history"].is_object()) {
                json history = previous["history"];
                if (record.contains("history") && record["history"].is_object())
                    for (auto &[release, entry] : record["history"].items())
                        history[release] = entry;
                record["history"] = history;
            }
        }
        // Addresses use the encoded id, while the folders on disk use it as it stands.
        const std::string folder = base + "Code/addon/" + encodeSegment(id) + "/";
        record["file"] = folder + encodeSegment(id + ".zip");
        // What the program checks the download against before it extracts anything.
        record["sha256"] = fileSha256(zip);
        record["size"] = fs::file_size(zip);
        // A value in the package's own record takes precedence over the option.
        if (!options.minHostVersion.empty() && !record.contains("minHostVersion"))
            record["minHostVersion"] = options.minHostVersion;

        if (!iconName.empty())
            record["icon"] = folder + encodeSegment(iconName);

        fs::create_directories(target);
        // Archive and icon go in before the record that names them.
        fs::copy_file(zip, target / (id + ".zip"), fs::copy_options::overwrite_existing);
        if (!iconName.empty())
            writeFile(target / iconName, iconBytes);
        writeJson(recordFile, record);
        catalogue[id] = folder + "addon.json";
    }
    // Written even when every package was kept back or none was given.
    writeJson(catalogueFile, catalogue);

    if (writeIndex) {
        programIndex["version"] = version;
        if (!options.installer.empty()) {
            const std::string name = options.installer.filename().string();
            const fs::path folder = options.tree / "Code" / "program";
            fs::create_directories(folder);
            fs::copy_file(options.installer, folder / name, fs::copy_options::overwrite_existing);
            // The signature lies beside the installer under its full name, as in setup.exe.sig.
            fs::path sig = folder / name;
            sig += ".sig";
            if (signature.empty()) {
                fs::remove(sig); // an old signature would not fit the new file
            } else {
                std::ofstream out(sig, std::ios::binary | std::ios::trunc);
                out << signature;
                out.close();
                if (!out)
                    throw std::runtime_error("cannot write " + sig.string());
            }
            programIndex["installer"] = name;
        }
        // Other members of an existing index are carried over unchanged.
        writeJson(indexFile, programIndex);
    }
    return kept;
}

} // namespace molvi::publish
