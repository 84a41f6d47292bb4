#include "src/base/user_dirs.hpp"

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/fakes/scoped_env.hpp"

namespace varnel {
namespace {

namespace fs = std::filesystem;
using fakes::ScopedEnv;

TEST(UserDirs, AbsoluteVariablesElseTheHomeFolder) {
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
        ScopedEnv env;
        c.xdg_data ? env.set("XDG_DATA_HOME", *c.xdg_data) : env.unset("XDG_DATA_HOME");
        c.xdg_cache ? env.set("XDG_CACHE_HOME", *c.xdg_cache) : env.unset("XDG_CACHE_HOME");
        c.home ? env.set("HOME", *c.home) : env.unset("HOME");
        EXPECT_EQ(user_data_dir(), c.data) << c.why;
        EXPECT_EQ(user_cache_dir(), c.cache) << c.why;
        EXPECT_EQ(app_data_dir(), c.data / kAppIdentifier) << c.why;
    }
}

// Without a usable HOME and with no account entry there is no user folder at
// all, never the file system's root.
TEST(UserDirs, WithoutAHomeFolderThereIsNone) {
    constexpr uid_t kUnlisted = 54321;
    if (getpwuid(kUnlisted) != nullptr) GTEST_SKIP() << "user id " << kUnlisted << " is listed";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (setuid(kUnlisted) != 0) _exit(2);
        unsetenv("XDG_DATA_HOME");
        unsetenv("XDG_CACHE_HOME");
        setenv("HOME", "relative", 1);
        _exit(!user_data_dir() && !user_cache_dir() && !app_data_dir() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "needs root to take an unlisted user id";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace varnel
