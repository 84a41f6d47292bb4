#pragma once
// The per-user folders of the application.
//
// XDG_DATA_HOME counts only when it holds an absolute path; otherwise the home
// folder's ".local/share" serves.

#include <filesystem>

#include "src/base/app_info.hpp"

namespace varnel {

std::filesystem::path user_data_dir();

// The application's own data folder: user_data_dir() / kAppIdentifier.
std::filesystem::path app_data_dir();

}  // namespace varnel
