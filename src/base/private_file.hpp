#pragma once
// Small files that only their owner may read: the stored sign-in token, the
// single-instance lock and the deep links handed over.
//
// A file is replaced whole or not at all: the new content goes to a new file of
// mode 0600 beside it (created exclusively, so never through a symbolic link),
// is synced, and is renamed over the old one; a crash leaves the old content or
// the new, never a part.
//
// Opening an existing one trusts only what this user made: a symbolic link, a
// FIFO, a device, a folder or a file owned by another user (in /tmp anyone may
// put one there) is refused, and the open never blocks, so a FIFO at the path
// cannot stall the caller. Reads are bounded: a file larger than its reader
// allows is refused before any of it is read, so a planted file of gigabytes
// costs nothing. Error texts are the system's ("Permission denied"), or "not a
// regular file", "owned by another user" and "larger than {n} bytes".

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "quillet/src/result.hpp"

namespace varnel {

// What a token file or a handed-over deep link can hold: a sign-in token is about
// 1 KiB, and a link carries one token.
inline constexpr std::size_t kMaxSmallPrivateFileBytes = 16 * 1024;

quillet::Result<void> replace_private_file(const std::filesystem::path& path,
                                           std::string_view bytes);

// The two halves of replace_private_file, for a caller that tells their failures
// apart: the new file beside `path` (mode 0600, a fresh name, created exclusively),
// then its content written, synced and renamed over `path`. A failed commit
// removes the new file.
struct PrivateDraft {
    int fd;
    std::string path;
};
quillet::Result<PrivateDraft> create_private_draft(const std::filesystem::path& path);
quillet::Result<void> commit_private_draft(const PrivateDraft& draft,
                                           const std::filesystem::path& path,
                                           std::string_view bytes);

// An open descriptor of the regular file at `path` that this user owns, opened
// with `flags` (O_CREAT creates it 0600); the caller closes it.
quillet::Result<int> open_private_file(const std::filesystem::path& path, int flags);

// The whole content of the file open_private_file accepts, when it holds at most
// `max_bytes`.
quillet::Result<std::string> read_private_file(
    const std::filesystem::path& path, std::size_t max_bytes = kMaxSmallPrivateFileBytes);

// The whole content of the file at `path`, taken away at once: it is renamed over
// a fresh file of this user's beside it (so the rename replaces nothing of anyone
// else's, even in /tmp), read there as read_private_file reads and removed. A file
// renamed to `path` after the take stays there for the next taker, where reading
// and then emptying the file would wipe it. What read_private_file refuses is
// removed unread; another user's file in /tmp cannot be taken at all (the
// folder's sticky bit forbids the rename).
quillet::Result<std::string> take_private_file(
    const std::filesystem::path& path, std::size_t max_bytes = kMaxSmallPrivateFileBytes);

// The error text of a read refused for holding more than `max_bytes`.
std::string too_large_text(std::size_t max_bytes);

// Whether the open file `fd` is the one at `path` now (not one removed or
// replaced since it was opened); a failing query counts as no.
bool is_at(int fd, const std::filesystem::path& path);

// Whether anything (a file, a folder, a link) is at `path`; a failing query counts as nothing.
bool entry_exists(const std::filesystem::path& path);

}  // namespace varnel
