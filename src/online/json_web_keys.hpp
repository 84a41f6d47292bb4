#pragma once
// The identity provider's key set (a JSON Web Key Set), the public keys its
// sign-in tokens are signed with, and the process-wide cache of it.
//
// The set is read as {"keys": [JwksKey, ...]}, other keys ignored; a key needs
// its type "kty"; an RSA key carries "n" (the modulus) and "e" (the exponent),
// and any key may carry a "kid" (read, never used). Keys of other types have no
// "n" or "e", so these are read when present: a set that also lists an
// elliptic-curve key stays readable, and its RSA keys usable.
//
// The set comes from the network, so its cost is bounded: a set of more than
// kMaxKeySetKeys keys is refused, and so is an RSA modulus of more than
// kMaxModulusBits bits. Building and checking an RSA key is costly (a 16,384-bit
// modulus takes seconds), so each key is prepared once, when its set is fetched,
// and the cache holds the prepared keys.
//
// The cache is filled by the first successful fetch and kept for the rest of the
// process, so later verifications never touch the network; a failed fetch leaves
// it empty, so the next verification fetches again. There is one fetch at a
// time: whoever needs the keys while one is under way waits for its outcome as
// a callback, holding no thread. Its lock is held only to copy the list in or
// out and to note the waiters, never during a fetch or a callback.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quillet/src/result.hpp"
#include "src/online/auth_error.hpp"

namespace varnel {

struct JwksKey {
    std::string kty;
    std::optional<std::string> n;  // base64url, big-endian
    std::optional<std::string> e;  // base64url, big-endian
    std::optional<std::string> kid;
};

inline constexpr std::size_t kMaxKeySetKeys = 32;
inline constexpr int kMaxModulusBits = 8192;

// A key of the set ready for verification: its type and, for an RSA key, its
// public key in PEM form or why none could be built.
struct PreparedKey {
    std::string kty;
    quillet::Result<std::string> public_key_pem;
};
using PreparedKeys = std::shared_ptr<const std::vector<PreparedKey>>;

// The keys of a key-set document; the error names "struct JwksResponse" or
// "struct JwksKey" when a value has the wrong type or a required key is missing.
quillet::Result<std::vector<JwksKey>> parse_key_set(std::string_view body);

// The RSA public key of `key` in PEM form, built from its modulus and exponent.
quillet::Result<std::string> rsa_public_key_pem(const JwksKey& key);

// Every key of `keys` in order, the RSA keys built.
PreparedKeys prepare_keys(const std::vector<JwksKey>& keys);

class KeyCache {
  public:
    using Waiter = std::function<void(AuthResult<PreparedKeys>)>;

    // The one cache of the application.
    static KeyCache& process();

    // The cached keys, or null when none were fetched yet.
    PreparedKeys get() const;
    void put(PreparedKeys keys);
    // Empties the cache; the application never does, tests start afresh with it.
    void clear();

    // Hands `waiter` the keys: at once, on this thread, when they are cached;
    // otherwise when the fetch under way ends, after `start_fetch` has begun
    // one if none was under way.
    void when_ready(Waiter waiter, const std::function<void()>& start_fetch);
    // Ends the fetch under way: caches the keys it got and hands its outcome to
    // every waiter, on this thread, in the order they came.
    void fetch_ended(const AuthResult<PreparedKeys>& outcome);
    // Waits until `count` wait for the fetch under way; false when they do not
    // by `deadline`.
    bool until_waiting(std::size_t count, std::chrono::steady_clock::time_point deadline) const;

  private:
    mutable std::mutex mutex_;
    mutable std::condition_variable waiters_changed_;
    PreparedKeys keys_;
    bool fetching_ = false;
    std::vector<Waiter> waiters_;
};

}  // namespace varnel
