/*
 * Parses a JSON Web Key Set into JwksKey records, builds a PEM public key through OpenSSL for each
 * RSA key, and keeps the prepared list in a process-wide cache behind one mutex. Data flows from
 * parse_key_set to prepare_keys, which calls rsa_public_key_pem per key, and the result reaches
 * the cache through put or fetch_ended. when_ready queues waiters while a fetch runs, and each
 * start_fetch it triggers must be followed by one fetch_ended, which clears the fetching flag and
 * releases the queue. OpenSSL handles sit in unique_ptrs, so every early failure return frees
 * them.
 */
#include "src/online/json_web_keys.hpp"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/pem.h>

#include <memory>
#include <utility>

#include "src/base/base64url.hpp"
#include "src/base/json_reader.hpp"

namespace varnel {

namespace {

// Adapts an OpenSSL free function to unique_ptr, so each handle is released on every return path
// without explicit cleanup.
template <class T, void (*Free)(T*)>
struct Deleter {
    void operator()(T* p) const { Free(p); }
};
using Bignum = std::unique_ptr<BIGNUM, Deleter<BIGNUM, BN_free>>;
using ParamBuilder = std::unique_ptr<OSSL_PARAM_BLD, Deleter<OSSL_PARAM_BLD, OSSL_PARAM_BLD_free>>;
using Params = std::unique_ptr<OSSL_PARAM, Deleter<OSSL_PARAM, OSSL_PARAM_free>>;
using KeyContext = std::unique_ptr<EVP_PKEY_CTX, Deleter<EVP_PKEY_CTX, EVP_PKEY_CTX_free>>;
using Key = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using Bio = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;

// The text of OpenSSL's latest error, which it then forgets.
std::string openssl_error(const char* what) {
    // Takes one code from the thread's OpenSSL error queue and clears the rest, so a later failure
    // is not reported with a stale message; with an empty queue only `what` is returned.
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0) return what;
    // ERR_error_string_n truncates to the buffer size, so a long message is cut, never overrun.
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return std::string(what) + ": " + text;
}

// Turns a base64url big-endian unsigned integer into a BIGNUM; absent, undecodable and empty
// values each fail with a text naming `name`. Example: bytes 01 00 01 give 65537.
Result<Bignum> big_endian_number(const std::optional<std::string>& base64url, const char* name) {
    if (!base64url) return fail(std::string("missing ") + name);
    auto bytes = base64url_decode(*base64url);
    if (!bytes) return fail(std::string("invalid ") + name + ": " + bytes.error());
    if (bytes->empty()) return fail(std::string("empty ") + name);
    Bignum number(BN_bin2bn(reinterpret_cast<const unsigned char*>(bytes->data()),
                            static_cast<int>(bytes->size()), nullptr));
    if (!number) return fail(openssl_error("BN_bin2bn failed"));
    return number;
}

// A text field of `object`, or the reader's error naming the field and `record`.
Result<std::optional<std::string>> text_field(const Json& object, const char* key,
                                              const char* record) {
    const auto it = object.find(key);
    // Absent and null are both an empty optional, so only a present value of the wrong type fails.
    if (it == object.end() || it->is_null()) return std::optional<std::string>();
    auto text = read_json<std::string>(*it);
    if (!text) return fail(text.error() + " for `" + key + "` in " + record);
    return std::optional<std::string>(std::move(*text));
}

}  // namespace

Result<std::vector<JwksKey>> parse_key_set(std::string_view body) {
    // The strict reader bounds a hostile body's depth and keeps only the members read here.
    const auto parsed = parse_json_strict(body, {"keys", "kty", "n", "e", "kid"});
    if (!parsed) return fail(parsed.error() + ", expected struct JwksResponse");
    const Json& document = *parsed;
    if (!document.is_object()) return fail(detail::invalid_type(document, "struct JwksResponse"));
    const auto keys = document.find("keys");
    if (keys == document.end()) return fail("missing field `keys` in struct JwksResponse");
    if (!keys->is_array()) {
        return fail(detail::invalid_type(*keys, "a sequence") +
                    " for `keys` in struct JwksResponse");
    }
    // The cap is checked before any entry is read, so an oversized set costs nothing further.
    if (keys->size() > kMaxKeySetKeys) {
        return fail("a set of " + std::to_string(keys->size()) + " keys, more than " +
                    std::to_string(kMaxKeySetKeys) + ", in struct JwksResponse");
    }
    constexpr const char* kRecord = "struct JwksKey";
    std::vector<JwksKey> out;
    for (const Json& entry : *keys) {
        if (!entry.is_object()) return fail(detail::invalid_type(entry, kRecord));
        JwksKey key;
        auto kty = text_field(entry, "kty", kRecord);
        if (!kty) return fail(kty.error());
        if (!*kty) return fail(std::string("missing field `kty` in ") + kRecord);
        key.kty = std::move(**kty);
        // n, e and kid are optional so keys of other types pass, but one of them with a wrong type
        // rejects the whole set.
        for (auto [name, field] : {std::pair{"n", &key.n}, {"e", &key.e}, {"kid", &key.kid}}) {
            auto text = text_field(entry, name, kRecord);
            if (!text) return fail(text.error());
            *field = std::move(*text);
        }
        out.push_back(std::move(key));
    }
    return out;
}

// The modulus size is checked before the exponent is decoded and before any OpenSSL key is built,
// so an 8193-bit modulus is refused cheaply.
Result<std::string> rsa_public_key_pem(const JwksKey& key) {
    auto modulus = big_endian_number(key.n, "modulus");
    if (!modulus) return fail(modulus.error());
    if (const int bits = BN_num_bits(modulus->get()); bits > kMaxModulusBits) {
        return fail("a modulus of " + std::to_string(bits) + " bits, more than " +
                    std::to_string(kMaxModulusBits));
    }
    auto exponent = big_endian_number(key.e, "exponent");
    if (!exponent) return fail(exponent.error());

    ParamBuilder builder(OSSL_PARAM_BLD_new());
    if (!builder || !OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_N, modulus->get()) ||
        !OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_E, exponent->get())) {
        return fail(openssl_error("building the key parameters failed"));
    }
    // The builder reads the BIGNUMs when to_param runs, which is why modulus and exponent are
    // still alive here.
    Params params(OSSL_PARAM_BLD_to_param(builder.get()));
    KeyContext context(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    EVP_PKEY* built = nullptr;
    if (!params || !context || EVP_PKEY_fromdata_init(context.get()) != 1 ||
        EVP_PKEY_fromdata(context.get(), &built, EVP_PKEY_PUBLIC_KEY, params.get()) != 1) {
        return fail(openssl_error("not an RSA public key"));
    }
    // Ownership of the built key passes to public_key only once fromdata has succeeded.
    Key public_key(built);
    // fromdata takes any numbers; the public-key check refuses an even modulus,
    // an exponent that is even or out of range, and the like.
    KeyContext check(EVP_PKEY_CTX_new_from_pkey(nullptr, public_key.get(), nullptr));
    if (!check || EVP_PKEY_public_check(check.get()) != 1) {
        return fail(openssl_error("not a valid RSA public key"));
    }

    Bio pem(BIO_new(BIO_s_mem()));
    if (!pem || PEM_write_bio_PUBKEY(pem.get(), public_key.get()) != 1) {
        return fail(openssl_error("writing the key failed"));
    }
    char* data = nullptr;
    // The pointer is into the BIO's own buffer, so it is copied into the string before `pem` frees
    // it.
    const long size = BIO_get_mem_data(pem.get(), &data);
    return std::string(data, static_cast<size_t>(size));
}

// One entry per input key in the same order; a key that cannot be built keeps its error in its
// entry instead of failing the set, so one bad or non-RSA key leaves the others usable.
PreparedKeys prepare_keys(const std::vector<JwksKey>& keys) {
    auto prepared = std::make_shared<std::vector<PreparedKey>>();
    prepared->reserve(keys.size());
    for (const JwksKey& key : keys) {
        auto public_key_pem = key.kty == "RSA" ? rsa_public_key_pem(key) : fail("not an RSA key");
        prepared->push_back({key.kty, std::move(public_key_pem)});
    }
    return prepared;
}

KeyCache& KeyCache::process() {
    // Never deleted, so no destructor runs at exit while another thread may still hold the mutex.
    static KeyCache* cache = new KeyCache;  // lives as long as the process
    return *cache;
}

PreparedKeys KeyCache::get() const {
    std::lock_guard lock(mutex_);
    // A shared_ptr copy: the caller keeps this list alive even if put or clear replaces it
    // afterwards.
    return keys_;
}

void KeyCache::put(PreparedKeys keys) {
    std::lock_guard lock(mutex_);
    keys_ = std::move(keys);
}

void KeyCache::clear() {
    std::lock_guard lock(mutex_);
    keys_.reset();
}

// With three callers on an empty cache, the first queues and runs start_fetch, the next two only
// queue, and fetch_ended hands all three the same outcome. Cached keys go to the waiter with the
// lock released.
void KeyCache::when_ready(Waiter waiter, const std::function<void()>& start_fetch) {
    std::unique_lock lock(mutex_);
    if (PreparedKeys keys = keys_) {
        lock.unlock();
        waiter(std::move(keys));
        return;
    }
    waiters_.push_back(std::move(waiter));
    // Wakes until_waiting so it can recount the queue.
    waiters_changed_.notify_all();
    // exchange returns the previous flag: only the first caller since the last fetch_ended starts
    // a fetch, and it does so unlocked so start_fetch may call fetch_ended synchronously.
    if (std::exchange(fetching_, true)) return;
    lock.unlock();
    start_fetch();
}

void KeyCache::fetch_ended(const AuthResult<PreparedKeys>& outcome) {
    std::vector<Waiter> waiters;
    {
        std::lock_guard lock(mutex_);
        // A failed outcome leaves keys_ unchanged, so an empty cache stays empty and the next
        // when_ready starts a new fetch.
        if (outcome) keys_ = *outcome;
        fetching_ = false;
        // Waiters are swapped out under the lock and called after it, so a waiter may call
        // when_ready again without deadlock.
        waiters.swap(waiters_);
    }
    for (Waiter& waiter : waiters) waiter(outcome);
}

bool KeyCache::until_waiting(std::size_t count,
                             std::chrono::steady_clock::time_point deadline) const {
    std::unique_lock lock(mutex_);
    // The predicate is checked first, so a count already reached (or zero) returns true at once.
    return waiters_changed_.wait_until(lock, deadline, [&] { return waiters_.size() >= count; });
}

}  // namespace varnel
