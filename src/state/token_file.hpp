#pragma once
// The token file: the bearer token kept between runs, as auth_token.dat in the
// application's data folder.
//
// Content: exactly the token's bytes, byte i XORed with byte (i mod 24) of the
// token-file key (a build setting); no header, length or line end, so files of
// earlier versions keep working. The XOR only keeps the token from being read
// at a glance: the file's protection is that only its owner may read it.
//
// Writing never goes through a symbolic link and never leaves half a token: the
// bytes go to a new file of mode 0600 beside it (created exclusively), which is
// synced and renamed over the old one. Reading refuses anything but a regular
// file of this user (a symbolic link, a FIFO, another user's file) without
// blocking.
// A missing file is never an error: it reads as no token and deletes as done.
// Every operation first makes sure the data folder exists. Callers hold the
// `authState` lock, so the file and the AuthManager never disagree.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "quillet/src/result.hpp"
#include "src/online/auth_error.hpp"
#include "src/state/auth_manager.hpp"

namespace varnel {

inline constexpr const char* kTokenFileName = "auth_token.dat";

// The token file's path, after creating the data folder and its parents.
quillet::Result<std::filesystem::path> token_file_path();

// The token's bytes XORed with the token-file key (its own inverse).
std::string xor_with_token_key(std::string_view bytes);

// Replaces the file; an empty token writes an empty file.
AuthResult<void> write_token_file(std::string_view token);
// The stored token, or none when no file is there; bytes that are not UTF-8
// become U+FFFD.
AuthResult<std::optional<std::string>> read_token_file();
// Removes the file when it is there, then clears `auth`; a file that cannot be
// removed leaves `auth` as it was.
AuthResult<void> delete_token(AuthManager& auth);

}  // namespace varnel
