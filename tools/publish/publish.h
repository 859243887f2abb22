#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace molvi::publish {

// Lays out a file-server tree below `tree` for the server address `base`
// (host and account folder, ending in "/"):
//   Code/addon/addon.json          catalogue: id -> address of the record
//   Code/addon/<id>/addon.json     the record, "file" pointing to the ZIP,
//                                  "sha256" and "size" describing it
//   Code/addon/<id>/<id>.zip       the package
//   Code/addon/<id>/<icon file>    the icon, when the record names one by a
//                                  path inside the package; the record's
//                                  "icon" becomes its address
//   Code/program/index.json        {"version": ...}
//   Code/program/<installer>[.sig] the installer and its signature, when given
// Ids are percent-encoded as path segments of the addresses, so any valid id
// can be fetched. Each package folder holds "addon.json" and "<id>.zip" (as molvi_add_addon
// makes them). Add-ons already in the tree stay; a republished add-on keeps
// the history entries of its earlier releases. An "icon" path that could lead
// out of the add-on's folder, or that names no plain file of at most 1 MiB in
// the package, is bad input. Throws std::runtime_error with
// a readable message on bad input, before anything is written.
struct Options {
    std::string base;
    std::filesystem::path tree;
    // Set in Code/program/index.json when given; otherwise the file is only
    // created, with fallbackVersion, when it is absent, so publishing an add-on
    // never rolls back a newer program release.
    std::optional<std::string> programVersion;
    std::string fallbackVersion;
    std::vector<std::filesystem::path> packages;
    // The oldest program a release runs on, written as the record's
    // "minHostVersion" unless the package's record names one; empty: none.
    std::string minHostVersion;
    // The program's installer, copied to Code/program/ and named in the index
    // ("installer"); with a key file it gets its "<name>.sig" (sign.h).
    std::filesystem::path installer;
    std::filesystem::path signKey;
    // An add-on the tree already holds in a newer "version" (whole numbers
    // separated by ".") stays as it is, record, package and catalogue entry:
    // republishing an example never replaces what an author published since.
    bool keepNewer = false;
};

// The ids kept because the tree holds a newer release (keepNewer).
std::vector<std::string> run(const Options &options);

// True when dotted version `a` is newer than `b`; false when either is not
// whole numbers separated by ".".
bool newerVersion(const std::string &a, const std::string &b);

// True when `id` can serve as exactly one folder name.
bool validId(const std::string &id);

// `text` as one URL path segment: every byte but A-Z a-z 0-9 - . _ ~ as %XX.
std::string encodeSegment(const std::string &text);

} // namespace molvi::publish
