#pragma once
// The drop folder: links that later starts hand over to the running instance,
// kept until it takes them, in the order they were handed over.
//
// Each link is a file of its own, named by a number one above the highest
// waiting (20 digits, so that names sort as numbers), written whole beside it
// and renamed into place (see private_file). A start numbers and places its
// link under an advisory lock (flock) on the folder, so two starts never take
// the same number and a number is never below one still waiting: the running
// instance, which takes the waiting links lowest number first, reads them in
// the order they were handed over, however close together they came. It takes
// each away by rename, so that a link is handled once.
//
// The folder is made 0700 and only a folder this user owns that no other user
// may enter is used, never through a symbolic link; every file in it is read as
// read_private_file reads. In /tmp (where it goes when the user has neither a
// cache folder nor a runtime folder) another user may make the folder first:
// then no link is handed over and none is read. At most kMaxWaitingLinks wait, so a runaway
// launcher cannot fill the disk.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "quillet/src/result.hpp"

namespace varnel {

inline constexpr std::size_t kMaxWaitingLinks = 64;

// Adds `link` after every link waiting in `folder`, making the folder when there
// is none. Fails with the system's error text, or "open to other users",
// "owned by another user", "still locked by another start" or "too many links
// waiting".
quillet::Result<void> drop_link(const std::filesystem::path& folder, std::string_view link);

// The files of the links waiting in `folder`, the first handed over first; none
// when the folder is missing or not this user's private folder.
std::vector<std::filesystem::path> waiting_links(const std::filesystem::path& folder);

}  // namespace varnel
