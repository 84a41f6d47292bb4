#pragma once
// What the page may reach outside itself: which links it may open in the
// default browser, and which files it may read and write.
//
// Both checks treat the page's input as hostile: page script could be made to
// pass any text here, and the sign-in token file lies in the same data folder
// as the page's own files.

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quillet/src/result.hpp"

namespace varnel {

// True when `url` begins with "https://", one of `hosts` exactly and "/".
bool is_allowed_link(std::string_view url, std::span<const std::string_view> hosts);

// One folder the page may use, with its files and every folder below it. The
// page names paths relative to a base folder ("appData" -> the application's
// data folder); the scope is one folder inside it.
struct FileScope {
    std::string base;                // the page's name for the base folder
    std::filesystem::path base_dir;  // absolute
    std::filesystem::path folder;    // relative to base_dir, one or more names
    bool writable;
};

// A page path that passed the scope check: a path of plain names below the
// scope's base folder, beginning with the scope folder.
struct PagePath {
    std::filesystem::path base_dir;
    std::filesystem::path relative;
};

// The page's `relative` path counted from `base`, when it lies within one of
// `scopes` of that base (writable ones only if `write`): absolute paths and
// ".." are refused. The check is on the names alone; symbolic links are met
// when the path is opened (page_files.hpp), which never follows them.
quillet::Result<PagePath> resolve_page_path(std::span<const FileScope> scopes,
                                            std::string_view base, std::string_view relative,
                                            bool write);

}  // namespace varnel
