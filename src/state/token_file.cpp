/*
 * Keeps the bearer token in one file in the application's data folder. Each operation first
 * resolves the path, creating the folder, and then writes, reads or removes the file. The bytes
 * are XORed with the token-file key on the way in and on the way out.
 */
#include "src/state/token_file.hpp"

#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "src/base/endpoints.hpp"
#include "src/base/private_file.hpp"
#include "src/base/user_dirs.hpp"
#include "src/base/utf8.hpp"

namespace varnel {

// xor_with_token_key uses key[i % key.size()], so the key's length decides which key byte meets
// which file byte. A different length would read stored tokens wrongly, and a length of zero would
// divide by zero.
static_assert(endpoints::kTokenFileKey.size() == 24, "the token-file key has 24 characters");

quillet::Result<std::filesystem::path> token_file_path() {
    const auto data = app_data_dir();
    if (!data) return quillet::fail("Failed to get app data directory");
    const std::filesystem::path folder = *data;
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) return quillet::fail("Failed to create app data directory: " + error.message());
    return folder / kTokenFileName;
}

std::string xor_with_token_key(std::string_view bytes) {
    constexpr std::string_view key = endpoints::kTokenFileKey;
    std::string out(bytes);
    // Example: token byte 25 meets key byte 1 (25 mod 24). XORing twice with the same byte gives
    // back the original, so this one function both encodes and decodes.
    for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<char>(out[i] ^ key[i % key.size()]);
    return out;
}

AuthResult<void> write_token_file(std::string_view token) {
    const auto path = token_file_path();
    if (!path) return AuthError::storage(path.error());
    if (auto written = replace_private_file(*path, xor_with_token_key(token)); !written) {
        return AuthError::storage("Failed to write token: " + written.error());
    }
    return {};
}

AuthResult<std::optional<std::string>> read_token_file() {
    const auto path = token_file_path();
    if (!path) return AuthError::storage(path.error());
    // A file that is not there is not an error: it reads as an empty optional.
    if (!entry_exists(*path)) return std::optional<std::string>();
    const auto bytes = read_private_file(*path);
    if (!bytes) return AuthError::storage("Failed to read token: " + bytes.error());
    return std::optional<std::string>(utf8_lossy(xor_with_token_key(*bytes)));
}

AuthResult<void> delete_token(AuthManager& auth) {
    const auto path = token_file_path();
    if (!path) return AuthError::storage(path.error());
    if (entry_exists(*path) && ::unlink(path->c_str()) != 0) {
        return AuthError::storage("Failed to delete token: " +
                                  std::generic_category().message(errno));
    }
    // The token is cleared only after the file is gone, so a failed unlink leaves the in-memory
    // token matching the file still on disk.
    auth.clear();
    return {};
}

}  // namespace varnel
