#pragma once
// The per-user folders of the application.
//
// XDG_DATA_HOME and XDG_CACHE_HOME count only when they hold an absolute path;
// otherwise the home folder's ".local/share" and ".cache" serve. The home folder
// is HOME when absolute, else the user's entry in the password database.

#include <filesystem>
#include <optional>

#include "src/base/app_info.hpp"

namespace varnel {

std::filesystem::path user_data_dir();

// The application's own data folder: user_data_dir() / kAppIdentifier.
std::filesystem::path app_data_dir();

// The per-user cache folder; none when no home folder can be found.
std::optional<std::filesystem::path> user_cache_dir();

}  // namespace varnel
