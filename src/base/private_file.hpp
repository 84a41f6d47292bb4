#pragma once
// Small files that only their owner may read: the stored sign-in token, the
// single-instance lock and the deep-link drop file.
//
// A file is replaced whole or not at all: the new content goes to a new file of
// mode 0600 beside it (created exclusively, so never through a symbolic link),
// is synced, and is renamed over the old one; a crash leaves the old content or
// the new, never a part. Reading refuses a symbolic link. Error texts are the
// system's ("Permission denied").

#include <filesystem>
#include <string>
#include <string_view>

#include "quillet/src/result.hpp"

namespace varnel {

quillet::Result<void> replace_private_file(const std::filesystem::path& path,
                                           std::string_view bytes);

quillet::Result<std::string> read_file_no_follow(const std::filesystem::path& path);

// Whether anything (a file, a folder, a link) is at `path`; a failing query counts as nothing.
bool entry_exists(const std::filesystem::path& path);

}  // namespace varnel
