#pragma once
// The page's file operations, each confined to the page's file scopes (see
// page_scope.hpp): exists, create folder, list folder, read and write a text
// file, remove, rename.
//
// Arguments come from the page's message: `base` and `path` (`from` and `to`
// for a rename), `recursive`, `contents`. Every failure, a refused path
// included, is an error text for the page.

#include <span>
#include <string_view>

#include <nlohmann/json.hpp>

#include "quillet/src/result.hpp"
#include "src/page/page_scope.hpp"

namespace varnel {

// True for the names that `call_file_api` answers ("fs_exists", ...).
bool is_file_api(std::string_view api);

quillet::Result<nlohmann::json> call_file_api(std::span<const FileScope> scopes,
                                              std::string_view api, const nlohmann::json& args);

// An argument of a shell page API: the value under `key`, or the error text
// that names the API and the missing or mistyped key.
quillet::Result<std::string> page_text_arg(const nlohmann::json& args, std::string_view api,
                                           std::string_view key);
quillet::Result<bool> page_bool_arg(const nlohmann::json& args, std::string_view api,
                                    std::string_view key, bool absent);

}  // namespace varnel
