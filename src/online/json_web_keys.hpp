#pragma once
// The identity provider's key set (a JSON Web Key Set), the public keys its
// sign-in tokens are signed with, and the process-wide cache of it.
//
// The set is read as {"keys": [JwksKey, ...]}, other keys ignored; a key needs
// its type "kty"; an RSA key carries "n" (the modulus) and "e" (the exponent),
// and any key may carry a "kid" (read, never used). Keys of other types have no
// "n" or "e", so these are read when present: a set that also lists an
// elliptic-curve key stays readable, and its RSA keys usable. The cache is filled by the first successful fetch
// and kept for the rest of the process, so later verifications never touch the
// network; a failed fetch leaves it empty. Its lock is held only to copy the list
// in or out, never during a fetch.

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quillet/src/result.hpp"

namespace varnel {

struct JwksKey {
    std::string kty;
    std::optional<std::string> n;  // base64url, big-endian
    std::optional<std::string> e;  // base64url, big-endian
    std::optional<std::string> kid;
};

// The keys of a key-set document; the error names "struct JwksResponse" or
// "struct JwksKey" when a value has the wrong type or a required key is missing.
quillet::Result<std::vector<JwksKey>> parse_key_set(std::string_view body);

// The RSA public key of `key` in PEM form, built from its modulus and exponent.
quillet::Result<std::string> rsa_public_key_pem(const JwksKey& key);

class KeyCache {
  public:
    // The one cache of the application.
    static KeyCache& process();

    std::optional<std::vector<JwksKey>> get() const;
    void put(std::vector<JwksKey> keys);
    // Empties the cache; the application never does, tests start afresh with it.
    void clear();

  private:
    mutable std::mutex mutex_;
    std::optional<std::vector<JwksKey>> keys_;
};

}  // namespace varnel
