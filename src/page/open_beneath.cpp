#include "src/page/open_beneath.hpp"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <optional>
#include <string>
#include <vector>

namespace varnel {

namespace fs = std::filesystem;

namespace {

// The names of `relative`, or nothing when it is absolute or climbs with "..".
std::optional<std::vector<std::string>> plain_names(const fs::path& relative) {
    if (relative.has_root_name() || relative.has_root_directory()) return std::nullopt;
    std::vector<std::string> names;
    for (const fs::path& name : relative) {
        if (name.empty() || name == ".") continue;
        if (name == "..") return std::nullopt;
        names.push_back(name.string());
    }
    return names;
}

Opened opened(int fd) {
    if (fd < 0) return {FileDescriptor(), errno};
    return {FileDescriptor(fd), 0};
}

// One name in the folder `at`, never followed when it is a link. O_NOFOLLOW
// opens a link itself with O_PATH, and answers ENOTDIR for it with
// O_DIRECTORY: a link is named with ELOOP here, as openat2 names it.
Opened open_name(int at, const std::string& name, int flags, mode_t mode) {
    Opened result = opened(::openat(at, name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode));
    struct stat status;
    const bool link = result.fd ? (flags & O_PATH) != 0 && ::fstat(result.fd.get(), &status) == 0 &&
                                      S_ISLNK(status.st_mode)
                                : ::fstatat(at, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
                                      S_ISLNK(status.st_mode);
    if (link) return {FileDescriptor(), ELOOP};
    return result;
}

}  // namespace

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

FileDescriptor::~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
}

Opened open_beneath(int dir, const fs::path& relative, int flags, mode_t mode) {
    // Learnt once: a kernel without openat2 will not grow one.
    static std::atomic<bool> kernel_has_openat2{true};
    if (kernel_has_openat2.load(std::memory_order_relaxed)) {
        const auto names = plain_names(relative);
        if (!names) return {FileDescriptor(), EXDEV};
        std::string joined = ".";
        for (const std::string& name : *names) joined += "/" + name;
        open_how how{};
        how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC);
        how.mode = (flags & O_CREAT) != 0 ? mode : 0;
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS;
        const long fd = syscall(SYS_openat2, dir, joined.c_str(), &how, sizeof how);
        if (fd >= 0 || errno != ENOSYS) return opened(static_cast<int>(fd));
        kernel_has_openat2.store(false, std::memory_order_relaxed);
    }
    return open_beneath_by_names(dir, relative, flags, mode);
}

Opened open_beneath_by_names(int dir, const fs::path& relative, int flags, mode_t mode) {
    const auto names = plain_names(relative);
    if (!names) return {FileDescriptor(), EXDEV};
    if (names->empty()) return opened(::openat(dir, ".", flags | O_CLOEXEC, mode));

    FileDescriptor folder;
    int at = dir;
    for (std::size_t i = 0; i + 1 < names->size(); ++i) {
        Opened next = open_name(at, (*names)[i], O_RDONLY | O_DIRECTORY, 0);
        if (!next.fd) return next;
        folder = std::move(next.fd);
        at = folder.get();
    }
    return open_name(at, names->back(), flags, mode);
}

}  // namespace varnel
