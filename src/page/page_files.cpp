#include "src/page/page_files.hpp"

#include <fstream>
#include <memory>
#include <span>
#include <sstream>

namespace varnel {

namespace fs = std::filesystem;
using quillet::fail;
using quillet::Result;

namespace {

using Scopes = std::span<const FileScope>;
using Text = std::string;
using Flag = std::optional<bool>;

constexpr bool kReads = false;
constexpr bool kWrites = true;

Result<void> done(const std::error_code& error) {
    if (error) return fail(error.message());
    return {};
}

Result<bool> exists(Scopes scopes, const Text& base, const Text& relative) {
    auto path = resolve_page_path(scopes, base, relative, kReads);
    if (!path) return fail(path.error());
    std::error_code error;
    const bool found = fs::exists(*path, error);
    if (error) return fail(error.message());
    return found;
}

Result<void> make_dir(Scopes scopes, const Text& base, const Text& relative, Flag recursive) {
    auto path = resolve_page_path(scopes, base, relative, kWrites);
    if (!path) return fail(path.error());
    std::error_code error;
    if (recursive.value_or(false)) {
        fs::create_directories(*path, error);
    } else {
        fs::create_directory(*path, error);
    }
    return done(error);
}

Result<Json> read_dir(Scopes scopes, const Text& base, const Text& relative) {
    auto path = resolve_page_path(scopes, base, relative, kReads);
    if (!path) return fail(path.error());
    std::error_code error;
    Json entries = Json::array();
    for (fs::directory_iterator it(*path, error), end; !error && it != end; it.increment(error)) {
        std::error_code kind;
        entries.push_back({{"name", it->path().filename().string()},
                           {"isDirectory", it->is_directory(kind)},
                           {"isFile", it->is_regular_file(kind)},
                           {"isSymlink", it->is_symlink(kind)}});
    }
    if (error) return fail(error.message());
    return entries;
}

Result<Text> read_text_file(Scopes scopes, const Text& base, const Text& relative) {
    auto path = resolve_page_path(scopes, base, relative, kReads);
    if (!path) return fail(path.error());
    std::ifstream in(*path, std::ios::binary);
    if (!in) return fail("cannot read " + path->filename().string());
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

Result<void> write_text_file(Scopes scopes, const Text& base, const Text& relative,
                             const Text& contents) {
    auto path = resolve_page_path(scopes, base, relative, kWrites);
    if (!path) return fail(path.error());
    std::ofstream out(*path, std::ios::binary | std::ios::trunc);
    out << contents;
    if (!out.flush()) return fail("cannot write " + path->filename().string());
    return {};
}

Result<void> remove(Scopes scopes, const Text& base, const Text& relative, Flag recursive) {
    auto path = resolve_page_path(scopes, base, relative, kWrites);
    if (!path) return fail(path.error());
    std::error_code error;
    if (recursive.value_or(false)) {
        fs::remove_all(*path, error);
    } else if (!fs::remove(*path, error) && !error) {
        return fail("cannot remove " + path->filename().string() + ": it does not exist");
    }
    return done(error);
}

Result<void> rename(Scopes scopes, const Text& base, const Text& from, const Text& to) {
    auto source = resolve_page_path(scopes, base, from, kWrites);
    if (!source) return fail(source.error());
    auto target = resolve_page_path(scopes, base, to, kWrites);
    if (!target) return fail(target.error());
    std::error_code error;
    fs::rename(*source, *target, error);
    return done(error);
}

}  // namespace

std::vector<Command> page_file_apis(std::vector<FileScope> scopes) {
    auto in = std::make_shared<const std::vector<FileScope>>(std::move(scopes));
    return {
        shell_api<Result<bool>(Text, Text)>(
            "fs_exists", {"base", "path"},
            [in](Text base, Text path) { return exists(*in, base, path); }),
        shell_api<Result<void>(Text, Text, Flag)>("fs_mkdir", {"base", "path", "recursive"},
                                                  [in](Text base, Text path, Flag recursive) {
                                                      return make_dir(*in, base, path, recursive);
                                                  }),
        shell_api<Result<Json>(Text, Text)>(
            "fs_read_dir", {"base", "path"},
            [in](Text base, Text path) { return read_dir(*in, base, path); }),
        shell_api<Result<Text>(Text, Text)>(
            "fs_read_text_file", {"base", "path"},
            [in](Text base, Text path) { return read_text_file(*in, base, path); }),
        shell_api<Result<void>(Text, Text, Text)>(
            "fs_write_text_file", {"base", "path", "contents"},
            [in](Text base, Text path, Text contents) {
                return write_text_file(*in, base, path, contents);
            }),
        shell_api<Result<void>(Text, Text, Flag)>("fs_remove", {"base", "path", "recursive"},
                                                  [in](Text base, Text path, Flag recursive) {
                                                      return remove(*in, base, path, recursive);
                                                  }),
        shell_api<Result<void>(Text, Text, Text)>(
            "fs_rename", {"base", "from", "to"},
            [in](Text base, Text from, Text to) { return rename(*in, base, from, to); }),
    };
}

}  // namespace varnel
