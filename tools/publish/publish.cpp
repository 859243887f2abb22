#include "publish.h"

#include "sign.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <string_view>

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

namespace molvi::publish {

namespace {

json readJson(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path.string());
    std::stringstream text;
    text << in.rdbuf();
    try {
        return json::parse(text.str());
    } catch (const json::exception &e) {
        throw std::runtime_error(path.string() + " is not JSON: " + e.what());
    }
}

// Written whole through a temporary file, in the house layout: two-space
// indent, non-ASCII as itself, no final line end.
void writeJson(const fs::path &path, const json &value) {
    fs::create_directories(path.parent_path());
    fs::path temporary = path;
    temporary += ".publishing";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << value.dump(2);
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

std::string normalBase(std::string base) {
    if (base.rfind("http://", 0) != 0 && base.rfind("https://", 0) != 0)
        throw std::runtime_error("the base address must start with http:// or https://: " + base);
    if (base.back() != '/')
        base += '/';
    return base;
}

} // namespace

bool validId(const std::string &id) {
    static constexpr std::string_view forbidden("/\\:\0", 4);
    return !id.empty() && id != "." && id != ".." && id.find_first_of(forbidden) == std::string::npos;
}

std::string encodeSegment(const std::string &text) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string encoded;
    for (const char c : text) {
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

void run(const Options &options) {
    const std::string base = normalBase(options.base);
    const fs::path addonRoot = options.tree / "Code" / "addon";
    const fs::path catalogueFile = addonRoot / "addon.json";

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
        const std::string id = record["id"];
        const fs::path zip = package / (id + ".zip");
        if (!fs::is_regular_file(zip))
            throw std::runtime_error("package " + zip.string() + " is missing");
        items.push_back({id, std::move(record), zip});
    }

    std::string signature;
    if (!options.signKey.empty() && options.installer.empty())
        throw std::runtime_error("--sign-key needs --installer");
    if (!options.installer.empty()) {
        if (!fs::is_regular_file(options.installer))
            throw std::runtime_error("installer " + options.installer.string() + " is missing");
        if (!options.signKey.empty())
            signature = signatureText(options.installer, version, options.signKey);
    }

    for (auto &[id, record, zip] : items) {
        const fs::path target = addonRoot / id;
        const fs::path recordFile = target / "addon.json";
        // Earlier releases stay in the history; this release's entries win.
        if (fs::exists(recordFile)) {
            json previous = readJson(recordFile);
            if (previous.is_object() && previous.contains("history") && previous["history"].is_object()) {
                json history = previous["history"];
                if (record.contains("history") && record["history"].is_object())
                    for (auto &[release, entry] : record["history"].items())
                        history[release] = entry;
                record["history"] = history;
            }
        }
        const std::string folder = base + "Code/addon/" + encodeSegment(id) + "/";
        record["file"] = folder + encodeSegment(id + ".zip");
        // What the program checks the download against before it extracts anything.
        record["sha256"] = fileSha256(zip);
        record["size"] = fs::file_size(zip);
        if (!options.minHostVersion.empty() && !record.contains("minHostVersion"))
            record["minHostVersion"] = options.minHostVersion;

        fs::create_directories(target);
        fs::copy_file(zip, target / (id + ".zip"), fs::copy_options::overwrite_existing);
        writeJson(recordFile, record);
        catalogue[id] = folder + "addon.json";
    }
    writeJson(catalogueFile, catalogue);

    if (writeIndex) {
        programIndex["version"] = version;
        if (!options.installer.empty()) {
            const std::string name = options.installer.filename().string();
            const fs::path folder = options.tree / "Code" / "program";
            fs::create_directories(folder);
            fs::copy_file(options.installer, folder / name, fs::copy_options::overwrite_existing);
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
        writeJson(indexFile, programIndex);
    }
}

} // namespace molvi::publish
