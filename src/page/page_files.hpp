#pragma once
// The page's file operations, each confined to the page's file scopes (see
// page_scope.hpp): exists, create folder, list folder, read and write a text
// file, remove, rename.
//
// They are rows of the shell's page API table ("shell:fs_exists", ...), with
// the keys the page sends: `base` and `path` (`from` and `to` for a rename),
// `recursive` (absent or null: false), `contents`. Every failure, a refused
// path included, is an error text for the page.

#include <vector>

#include "src/dispatch/command.hpp"
#include "src/page/page_scope.hpp"

namespace varnel {

std::vector<Command> page_file_apis(std::vector<FileScope> scopes);

}  // namespace varnel
