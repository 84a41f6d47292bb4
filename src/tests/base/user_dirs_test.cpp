/*
 * Tests for the user folders. The data and cache folders come from absolute XDG variables, or else
 * from HOME, or else from the account's home in the password database; with none of these there is
 * no folder at all. The runtime folder comes only from XDG_RUNTIME_DIR, and only when it names a
 * real folder owned by this user that no one else may enter.
 */
#include "src/base/user_dirs.hpp"

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "tests/fakes/scoped_env.hpp"

namespace varnel {
namespace {

namespace fs = std::filesystem;
using fakes::ScopedEnv;

TEST(UserDirs, AbsoluteVariablesElseTheHomeFolder) {
    // The password database's home for this account is the expected fallback when HOME is unset or
    // relative.
    const passwd* entry = getpwuid(getuid());
    ASSERT_NE(entry, nullptr);
    const fs::path account_home = entry->pw_dir;
    struct Case {
        std::optional<std::string> xdg_data, xdg_cache, home;
        fs::path data, cache;
        std::string why;
    };
    const Case cases[] = {
        {"/x/data", "/x/cache", "/home/u", "/x/data", "/x/cache", "absolute variables"},
        {"rel/data", "", "/home/u", "/home/u/.local/share", "/home/u/.cache",
         "a relative or empty variable does not count"},
        {std::nullopt, std::nullopt, "/home/u", "/home/u/.local/share", "/home/u/.cache",
         "unset variables"},
        {std::nullopt, std::nullopt, "relative", account_home / ".local/share",
         account_home / ".cache", "a relative HOME: the account's home folder"},
        {std::nullopt, std::nullopt, std::nullopt, account_home / ".local/share",
         account_home / ".cache", "no HOME: the account's home folder"},
    };
    for (const Case& c : cases) {
        // Each case builds a fresh ScopedEnv inside the loop, so the variables one case sets or
        // unsets belong to that case alone.
        ScopedEnv env;
        c.xdg_data ? env.set("XDG_DATA_HOME", *c.xdg_data) : env.unset("XDG_DATA_HOME");
        c.xdg_cache ? env.set("XDG_CACHE_HOME", *c.xdg_cache) : env.unset("XDG_CACHE_HOME");
        c.home ? env.set("HOME", *c.home) : env.unset("HOME");
        EXPECT_EQ(user_data_dir(), c.data) << c.why;
        EXPECT_EQ(user_cache_dir(), c.cache) << c.why;
        // The app's folder is always the data folder joined with kAppIdentifier, whichever rule
        // chose the data folder.
        EXPECT_EQ(app_data_dir(), c.data / kAppIdentifier) << c.why;
    }
}

// Without a usable HOME and with no account entry there is no user folder at
// all, never the file system's root.
TEST(UserDirs, WithoutAHomeFolderThereIsNone) {
    constexpr uid_t kUnlisted = 54321;
    if (getpwuid(kUnlisted) != nullptr) GTEST_SKIP() << "user id " << kUnlisted << " is listed";
    // The child changes its user id, which the test process must not do, so the check runs in a
    // forked child and reports through its exit status.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Status 2 means setuid failed, which happens when not running as root; the parent turns
        // it into a skip.
        if (setuid(kUnlisted) != 0) _exit(2);
        unsetenv("XDG_DATA_HOME");
        unsetenv("XDG_CACHE_HOME");
        // A relative HOME does not count, so once setuid has succeeded the only remaining source
        // would be a password entry, and this id has none.
        setenv("HOME", "relative", 1);
        // Status 0 only if all three folders are empty.
        _exit(!user_data_dir() && !user_cache_dir() && !app_data_dir() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "needs root to take an unlisted user id";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The runtime folder counts only as the system makes it: an absolute path to a
// real folder of this user's that no other user may enter.
TEST(UserDirs, TheRuntimeFolderOnlyWhenPrivateToTheUser) {
    const fs::path scratch =
        fs::temp_directory_path() / ("varnel-runtime-" + std::to_string(getpid()));
    // Creates a folder under scratch and sets its mode explicitly after creation, so the mode each
    // case expects is not left to the umask.
    const auto folder = [&](const char* name, fs::perms mode) {
        fs::create_directory(scratch / name);
        fs::permissions(scratch / name, mode);
        return (scratch / name).string();
    };
    fs::create_directories(scratch);
    const std::string private_folder = folder("private", fs::perms(0700));
    // A link to the private folder, which must not count even though its target would.
    fs::create_directory_symlink(private_folder, scratch / "link");
    std::ofstream(scratch / "file").put('x');
    fs::permissions(scratch / "file", fs::perms(0600));
    const bool root = geteuid() == 0;
    struct Case {
        std::optional<std::string> value;
        bool counts;
        std::string why;
    };
    const Case cases[] = {
        {private_folder, true, "a private folder of this user's"},
        {std::nullopt, false, "unset"},
        {"", false, "empty"},
        {"relative", false, "a relative path"},
        {folder("group", fs::perms(0750)), false, "the group may enter"},
        {folder("others", fs::perms(0701)), false, "others may pass through"},
        {(scratch / "link").string(), false, "a symbolic link to a private folder"},
        {(scratch / "file").string(), false, "a file"},
        {(scratch / "missing").string(), false, "nothing there"},
        {root ? folder("theirs", fs::perms(0700)) : private_folder, !root, "another user's folder"},
    };
    // This runs after the cases array is built, because the "theirs" folder is only created while
    // the array is initialized.
    if (root) chown((scratch / "theirs").c_str(), 65534, 65534);
    for (const Case& c : cases) {
        ScopedEnv env;
        c.value ? env.set("XDG_RUNTIME_DIR", *c.value) : env.unset("XDG_RUNTIME_DIR");
        // A folder that counts must be returned exactly as the variable gave it, with no changes
        // to the path.
        EXPECT_EQ(user_runtime_dir(), c.counts ? std::optional<fs::path>(*c.value) : std::nullopt)
            << c.why;
    }
    fs::remove_all(scratch);
    // The skip comes after the checks, so without root every other row is still checked.
    if (!root) GTEST_SKIP() << "the row of another user's folder needs root to chown";
}

}  // namespace
}  // namespace varnel
