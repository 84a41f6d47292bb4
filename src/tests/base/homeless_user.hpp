#pragma once
// Runs a piece of a test as a user whom no home folder can be found for: in a
// child process that has taken a user id without an entry in the password
// database and has no HOME or XDG folder variables. Only root can change its user id,
// so elsewhere the piece is not run and the caller skips.
//
// The child must not log or wait on anything the parent's other threads may
// hold (see child_answer.hpp).

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

#include "src/tests/child_answer.hpp"

namespace varnel {

inline constexpr uid_t kHomelessUid = 4242421;

// What `body` answered in the child; nothing when this process cannot become
// that user.
inline std::optional<std::string> as_homeless_user(const std::function<std::string()>& body) {
    if (::geteuid() != 0 || ::getpwuid(kHomelessUid) != nullptr) return std::nullopt;
    return testing_support::answer_of_child([&]() -> std::string {
        for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"})
            ::unsetenv(name);
        if (::setgid(kHomelessUid) != 0 || ::setuid(kHomelessUid) != 0) {
            return "could not become the homeless user";
        }
        return body();
    });
}

// Held by a test that puts files at the homeless user's fixed places in /tmp:
// such tests run in processes of their own, side by side, and would otherwise
// find each other's files there.
class HomelessUserTmpLock {
  public:
    HomelessUserTmpLock()
        : fd_(::open("/tmp/varnel_homeless_user_test.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
        if (fd_ >= 0) ::flock(fd_, LOCK_EX);
    }
    ~HomelessUserTmpLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    HomelessUserTmpLock(const HomelessUserTmpLock&) = delete;
    HomelessUserTmpLock& operator=(const HomelessUserTmpLock&) = delete;

  private:
    int fd_;
};

}  // namespace varnel
