#pragma once
// IdentityProviderFake: the identity provider's keys, key set and tokens, made at
// test time so that nothing secret is checked in.
//
// It holds two RSA keys (2048 bits) and an elliptic-curve key (P-256). `key_set`
// writes a key-set document of chosen entries, among them a broken RSA entry
// whose modulus is not base64url; serve it from a FakeServer at the provider's
// "/.well-known/jwks.json". `sign` makes a compact token of chosen claims, signed
// with either RSA key under RS256, or under another algorithm for tests that
// must see it refused: "none" (empty signature) or HS256 keyed with the first
// RSA key's public PEM, the classic confusion attack.

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

typedef struct evp_pkey_st EVP_PKEY;

namespace varnel::fakes {

class IdentityProviderFake {
  public:
    enum class Key { kFirstRsa, kSecondRsa, kEllipticCurve, kBroken };

    IdentityProviderFake();
    ~IdentityProviderFake();
    IdentityProviderFake(const IdentityProviderFake&) = delete;
    IdentityProviderFake& operator=(const IdentityProviderFake&) = delete;

    // {"keys": [...]} with one entry per key, in order.
    std::string key_set(const std::vector<Key>& keys) const;

    // header.payload.signature over the given claims.
    std::string sign(const nlohmann::json& claims, Key key = Key::kFirstRsa,
                     std::string_view alg = "RS256") const;
    // A token whose payload part is `payload_part` as given (encoded or not).
    std::string sign_raw(std::string_view payload_part, Key key = Key::kFirstRsa) const;

    static std::string base64url(std::string_view bytes);

  private:
    std::string signature(std::string_view input, Key key, std::string_view alg) const;

    EVP_PKEY* rsa_[2] = {nullptr, nullptr};
    EVP_PKEY* ec_ = nullptr;
};

}  // namespace varnel::fakes
