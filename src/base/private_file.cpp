/*
 * Reads and writes files that only their owner may access, through POSIX calls. A write goes
 * through a draft, a uniquely named temporary file beside the target. `commit_private_draft`
 * restricts its mode, writes, syncs, closes and renames it over the target, removing it on any
 * failure. Reads refuse symbolic links and anything but a regular file owned by the effective
 * user, and stop at a byte bound. `take_private_file` first renames the file aside, then reads and
 * removes that copy.
 */
#include "src/base/private_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>
#include <system_error>

namespace varnel {

namespace {

// Turns an errno value into a failure carrying the system's message for it.
quillet::Error system_error(int error) {
    return quillet::fail(std::generic_category().message(error));
}

// Writes all of `bytes` and syncs; the errno of the first failure, else 0.
int write_all_and_sync(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // A short write drops only what was written and the loop writes the rest; an interrupted
        // write is retried.
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    // Syncing before the rename in `commit_private_draft` puts the bytes in storage before the
    // target's name points at them.
    return ::fsync(fd) == 0 ? 0 : errno;
}

}  // namespace

quillet::Result<void> replace_private_file(const std::filesystem::path& path,
                                           std::string_view bytes) {
    const auto draft = create_private_draft(path);
    if (!draft) return quillet::fail(draft.error());
    return commit_private_draft(*draft, path, bytes);
}

quillet::Result<PrivateDraft> create_private_draft(const std::filesystem::path& path) {
    std::string draft = path.string() + ".XXXXXX";
    // mkostemp replaces the six X's and creates the file exclusively. The draft sits beside the
    // target, so the later rename stays within one file system.
    const int fd = ::mkostemp(draft.data(), O_CLOEXEC);
    if (fd < 0) return system_error(errno);
    return PrivateDraft{fd, std::move(draft)};
}

quillet::Result<void> commit_private_draft(const PrivateDraft& draft,
                                           const std::filesystem::path& path,
                                           std::string_view bytes) {
    // The mode is narrowed to owner read and write before any byte goes in; a failing fchmod skips
    // the write and keeps its errno.
    int error = ::fchmod(draft.fd, S_IRUSR | S_IWUSR) == 0 ? write_all_and_sync(draft.fd, bytes)
                                                           : errno;
    // The draft is always closed; a close error counts only when nothing failed before, so the
    // first errno is the one reported.
    if (::close(draft.fd) != 0 && error == 0) error = errno;
    // The rename swaps the target in one step, so a reader sees either the old file or the
    // complete new one.
    if (error == 0 && std::rename(draft.path.c_str(), path.c_str()) != 0) error = errno;
    // On failure the draft is unlinked; the rename did not happen, so the target keeps its old
    // contents.
    if (error != 0) {
        ::unlink(draft.path.c_str());
        return system_error(error);
    }
    return {};
}

quillet::Result<int> open_private_file(const std::filesystem::path& path, int flags) {
    // Non-blocking, so that opening a FIFO returns at once; it has no effect on
    // the reads and writes of a regular file.
    const int fd =
        ::open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, S_IRUSR | S_IWUSR);
    // O_NOFOLLOW makes a symbolic link at `path` fail here with open's errno.
    if (fd < 0) return system_error(errno);
    struct stat status {};
    const int error = ::fstat(fd, &status) == 0 ? 0 : errno;
    // Accepted only if fstat worked and the file is regular and owned by the effective user.
    // Otherwise the descriptor is closed and the cause is reported: fstat's error, then directory,
    // then foreign owner, then any other kind.
    if (error == 0 && S_ISREG(status.st_mode) && status.st_uid == ::geteuid()) return fd;
    ::close(fd);
    if (error != 0) return system_error(error);
    if (S_ISDIR(status.st_mode)) return system_error(EISDIR);
    return quillet::fail(S_ISREG(status.st_mode) ? "owned by another user" : "not a regular file");
}

quillet::Result<std::string> read_private_file(const std::filesystem::path& path,
                                               std::size_t max_bytes) {
    const auto opened = open_private_file(path, O_RDONLY);
    if (!opened) return quillet::fail(opened.error());
    const int fd = *opened;
    const auto too_large = [&] {
        ::close(fd);
        return quillet::fail(too_large_text(max_bytes));
    };
    struct stat status {};
    // A failing fstat skips this early check; the loop and the final size test still enforce the
    // bound.
    if (::fstat(fd, &status) == 0 && static_cast<std::uintmax_t>(status.st_size) > max_bytes)
        return too_large();
    // Reading goes on past the bound, by one block at most, so that a file grown
    // since the check is refused rather than cut short.
    std::string bytes;
    char buffer[4096];
    // With `max_bytes` 100, reading stops once more than 100 bytes are held, so at most 100 plus
    // 4096 bytes are ever buffered.
    while (bytes.size() <= max_bytes) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            ::close(fd);
            return system_error(error);
        }
        bytes.append(buffer, static_cast<size_t>(got));
    }
    if (bytes.size() > max_bytes) return too_large();
    ::close(fd);
    return bytes;
}

quillet::Result<std::string> take_private_file(const std::filesystem::path& path,
                                               std::size_t max_bytes) {
    // The draft only reserves a unique name; its descriptor is closed at once and the rename below
    // replaces that empty file.
    const auto taken = create_private_draft(path);
    if (!taken) return quillet::fail(taken.error());
    ::close(taken->fd);
    // Moving the file off `path` means a second take of the same path finds nothing there.
    if (std::rename(path.c_str(), taken->path.c_str()) != 0) {
        const int error = errno;
        ::unlink(taken->path.c_str());
        return system_error(error);
    }
    // The taken copy is unlinked whatever the read returns, so a file refused as too large or
    // wrongly owned is still consumed.
    auto bytes = read_private_file(taken->path, max_bytes);
    ::unlink(taken->path.c_str());
    return bytes;
}

std::string too_large_text(std::size_t max_bytes) {
    return "larger than " + std::to_string(max_bytes) + " bytes";
}

// Compares device and inode; stat follows symbolic links at `path`, so a link to the opened file
// counts as a match.
bool is_at(int fd, const std::filesystem::path& path) {
    struct stat opened {}, at_path {};
    return ::fstat(fd, &opened) == 0 && ::stat(path.c_str(), &at_path) == 0 &&
           opened.st_dev == at_path.st_dev && opened.st_ino == at_path.st_ino;
}

// lstat does not follow links, so a dangling symbolic link still counts as existing.
bool entry_exists(const std::filesystem::path& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

}  // namespace varnel
