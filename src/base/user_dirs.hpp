#pragma once
// The per-user folders of the application.
//
// Each XDG variable counts only when it holds an absolute path; otherwise the
// home folder's ".local/share" (data) or ".cache" (cache) serves, the home
// folder being HOME when absolute, else the user's entry in the password
// database. Without either there is no such folder: nothing is then kept on
// disk, rather than under the file system's root.

#include <filesystem>
#include <optional>

#include "src/base/app_info.hpp"

namespace varnel {

std::optional<std::filesystem::path> user_data_dir();
std::optional<std::filesystem::path> user_cache_dir();

// The user's runtime folder: XDG_RUNTIME_DIR when it is an absolute path to a
// folder (not a symbolic link) that this user owns and no other user may
// enter, as the system makes it; none otherwise.
std::optional<std::filesystem::path> user_runtime_dir();

// The application's own data folder: user_data_dir() / kAppIdentifier.
std::optional<std::filesystem::path> app_data_dir();

}  // namespace varnel
