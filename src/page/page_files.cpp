#include "src/page/page_files.hpp"

#include <algorithm>
#include <array>
#include <fstream>
#include <sstream>

namespace varnel {

namespace fs = std::filesystem;
using nlohmann::json;
using quillet::fail;
using quillet::Result;

namespace {

constexpr std::array<std::string_view, 7> kFileApis = {
    "fs_exists",          "fs_mkdir",  "fs_read_dir", "fs_read_text_file",
    "fs_write_text_file", "fs_remove", "fs_rename"};

Result<json> failed(const std::error_code& error) {
    return fail(error.message());
}

}  // namespace

bool is_file_api(std::string_view api) {
    return std::ranges::count(kFileApis, api) > 0;
}

Result<std::string> page_text_arg(const json& args, std::string_view api, std::string_view key) {
    const auto it = args.find(key);
    if (it == args.end()) {
        return fail("shell API " + std::string(api) + " missing required key " + std::string(key));
    }
    if (!it->is_string()) {
        return fail("shell API " + std::string(api) + ": key " + std::string(key) +
                    " must be a string");
    }
    return it->get<std::string>();
}

Result<bool> page_bool_arg(const json& args, std::string_view api, std::string_view key,
                           bool absent) {
    const auto it = args.find(key);
    if (it == args.end() || it->is_null()) return absent;
    if (!it->is_boolean()) {
        return fail("shell API " + std::string(api) + ": key " + std::string(key) +
                    " must be a boolean");
    }
    return it->get<bool>();
}

Result<json> call_file_api(std::span<const FileScope> scopes, std::string_view api,
                           const json& args) {
    auto base = page_text_arg(args, api, "base");
    if (!base) return fail(base.error());
    const bool writes = api != "fs_exists" && api != "fs_read_dir" && api != "fs_read_text_file";
    const auto resolve = [&](std::string_view key) -> Result<fs::path> {
        auto relative = page_text_arg(args, api, key);
        if (!relative) return fail(relative.error());
        return resolve_page_path(scopes, *base, *relative, writes);
    };
    if (api == "fs_rename") {
        auto from = resolve("from");
        if (!from) return fail(from.error());
        auto to = resolve("to");
        if (!to) return fail(to.error());
        std::error_code error;
        fs::rename(*from, *to, error);
        return error ? failed(error) : json(nullptr);
    }
    auto path = resolve("path");
    if (!path) return fail(path.error());
    auto recursive = page_bool_arg(args, api, "recursive", false);
    if (!recursive) return fail(recursive.error());

    std::error_code error;
    if (api == "fs_exists") {
        const bool exists = fs::exists(*path, error);
        return error ? failed(error) : json(exists);
    }
    if (api == "fs_mkdir") {
        if (*recursive) {
            fs::create_directories(*path, error);
        } else {
            fs::create_directory(*path, error);
        }
        return error ? failed(error) : json(nullptr);
    }
    if (api == "fs_read_dir") {
        json entries = json::array();
        for (fs::directory_iterator it(*path, error), end; !error && it != end;
             it.increment(error)) {
            std::error_code kind;
            entries.push_back({{"name", it->path().filename().string()},
                               {"isDirectory", it->is_directory(kind)},
                               {"isFile", it->is_regular_file(kind)},
                               {"isSymlink", it->is_symlink(kind)}});
        }
        return error ? failed(error) : entries;
    }
    if (api == "fs_read_text_file") {
        std::ifstream in(*path, std::ios::binary);
        if (!in) return fail("cannot read " + path->filename().string());
        std::ostringstream text;
        text << in.rdbuf();
        return json(text.str());
    }
    if (api == "fs_write_text_file") {
        auto contents = page_text_arg(args, api, "contents");
        if (!contents) return fail(contents.error());
        std::ofstream out(*path, std::ios::binary | std::ios::trunc);
        out << *contents;
        if (!out.flush()) return fail("cannot write " + path->filename().string());
        return json(nullptr);
    }
    if (api == "fs_remove") {
        if (*recursive) {
            fs::remove_all(*path, error);
        } else if (!fs::remove(*path, error) && !error) {
            return fail("cannot remove " + path->filename().string() + ": it does not exist");
        }
        return error ? failed(error) : json(nullptr);
    }
    return fail("shell API " + std::string(api) + " is not available");
}

}  // namespace varnel
