#pragma once
// Opening a path beneath a folder without following symbolic links.
//
// The page's file operations name paths below a scope folder, and another
// process (or the page itself, through an earlier call) may change what those
// names are between a check and a use. So nothing is checked by name and then
// opened by name: every name of the path is opened relative to the descriptor
// of the one before it, and a symbolic link anywhere on the way, the last name
// included, fails the open with ELOOP instead of being followed. The
// operation then works on the descriptor it got.
//
// Where the kernel has openat2 this is one call with RESOLVE_BENEATH |
// RESOLVE_NO_SYMLINKS; elsewhere one openat per name with O_NOFOLLOW.

#include <sys/types.h>

#include <filesystem>
#include <utility>

namespace varnel {

// A file descriptor owned alone, closed with the object; -1 when empty.
class FileDescriptor {
  public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor();

    int get() const { return fd_; }
    // Hands the descriptor over, leaving this one empty.
    int release() { return std::exchange(fd_, -1); }
    explicit operator bool() const { return fd_ >= 0; }

  private:
    int fd_ = -1;
};

// A descriptor, or the errno of why none could be opened.
struct Opened {
    FileDescriptor fd;
    int error = 0;
};

// Opens `relative` below the folder open as `dir` with open(2)'s `flags` and
// `mode` (O_CLOEXEC is added). `relative` holds plain names: ".", empty names
// and a trailing "/" are skipped, while ".." or an absolute path fail with
// EXDEV. An empty path opens `dir` itself again.
Opened open_beneath(int dir, const std::filesystem::path& relative, int flags, mode_t mode = 0);

// The same by one openat per name, as open_beneath does where the kernel has
// no openat2.
Opened open_beneath_by_names(int dir, const std::filesystem::path& relative, int flags,
                             mode_t mode = 0);

}  // namespace varnel
