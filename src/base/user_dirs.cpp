/*
 * Resolves the per-user folders from the XDG variables, HOME and the password database, accepting
 * only absolute paths. Each query reads the environment again, so nothing is cached between calls.
 */
#include "src/base/user_dirs.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace varnel {

namespace {

std::optional<std::filesystem::path> home_dir() {
    // A relative or empty HOME falls through to the password entry rather than being used.
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') return home;
    if (const passwd* entry = getpwuid(getuid());
        entry != nullptr && entry->pw_dir != nullptr && entry->pw_dir[0] == '/') {
        return entry->pw_dir;
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> xdg_dir(const char* variable, const char* below_home) {
    if (const char* value = std::getenv(variable); value != nullptr && value[0] == '/') {
        return value;
    }
    if (auto home = home_dir()) return *home / below_home;
    return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> user_data_dir() {
    return xdg_dir("XDG_DATA_HOME", ".local/share");
}
std::optional<std::filesystem::path> user_cache_dir() {
    return xdg_dir("XDG_CACHE_HOME", ".cache");
}
std::optional<std::filesystem::path> user_runtime_dir() {
    const char* value = std::getenv("XDG_RUNTIME_DIR");
    if (value == nullptr || value[0] != '/') return std::nullopt;
    struct stat status {};
    // lstat, not stat, so a symbolic link named by the variable is refused. The mask 077 rejects
    // any group or other permission bit: mode 0700 passes, 0750 fails.
    if (::lstat(value, &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::geteuid() ||
        (status.st_mode & 077) != 0) {
        return std::nullopt;
    }
    return value;
}
std::optional<std::filesystem::path> app_data_dir() {
    if (auto data = user_data_dir()) return *data / kAppIdentifier;
    return std::nullopt;
}

}  // namespace varnel
