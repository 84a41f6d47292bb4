/*
 * Generates two 2048-bit RSA keys and a P-256 key on construction and frees them on destruction.
 * Key sets and compact tokens are built from them with OpenSSL and nlohmann::json. key_set reads
 * the public numbers through big_number and encodes them with base64url. sign and sign_raw
 * assemble the header and payload parts and pass the signing input to signature, which picks
 * empty, HMAC or RSA output by algorithm name. Each instance makes fresh keys, so its tokens never
 * match another instance's key set.
 */
#include "tests/fakes/identity_provider_fake.hpp"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <stdexcept>

namespace varnel::fakes {

namespace {

std::string big_number(EVP_PKEY* key, const char* name) {
    BIGNUM* number = nullptr;
    if (EVP_PKEY_get_bn_param(key, name, &number) != 1) throw std::runtime_error(name);
    // Big-endian unsigned bytes without leading zeros; a 2048-bit modulus gives 256 bytes. A
    // parameter the key lacks throws with its name.
    std::string bytes(static_cast<size_t>(BN_num_bytes(number)), '\0');
    BN_bn2bin(number, reinterpret_cast<unsigned char*>(bytes.data()));
    BN_free(number);
    return bytes;
}

std::string public_pem(EVP_PKEY* key) {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PUBKEY(bio, key);
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    std::string pem(data, static_cast<size_t>(size));
    BIO_free(bio);
    return pem;
}

}  // namespace

IdentityProviderFake::IdentityProviderFake() {
    rsa_[0] = EVP_RSA_gen(2048);
    rsa_[1] = EVP_RSA_gen(2048);
    ec_ = EVP_EC_gen("P-256");
    if (!rsa_[0] || !rsa_[1] || !ec_) throw std::runtime_error("key generation failed");
}

IdentityProviderFake::~IdentityProviderFake() {
    EVP_PKEY_free(rsa_[0]);
    EVP_PKEY_free(rsa_[1]);
    EVP_PKEY_free(ec_);
}

std::string IdentityProviderFake::base64url(std::string_view bytes) {
    // EVP_EncodeBlock writes padded standard base64 plus a terminating NUL, hence the extra byte.
    // For 5 input bytes the buffer is 9, the encoding is 8 characters with one '=', and the result
    // is 7 characters once the padding is stripped and '+' and '/' become '-' and '_'.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int size = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                     reinterpret_cast<const unsigned char*>(bytes.data()),
                                     static_cast<int>(bytes.size()));
    out.resize(static_cast<size_t>(size));
    while (!out.empty() && out.back() == '=') out.pop_back();
    for (char& c : out) {
        if (c == '+') c = '-';
        if (c == '/') c = '_';
    }
    return out;
}

std::string IdentityProviderFake::key_set(const std::vector<Key>& keys) const {
    nlohmann::json entries = nlohmann::json::array();
    // Each listed key yields one entry, repeats included, and an empty list gives an empty keys
    // array. nlohmann::json sorts member names when dumping.
    for (const Key key : keys) {
        switch (key) {
            case Key::kFirstRsa:
            case Key::kSecondRsa: {
                EVP_PKEY* rsa = rsa_[key == Key::kFirstRsa ? 0 : 1];
                entries.push_back({{"kty", "RSA"},
                                   {"kid", key == Key::kFirstRsa ? "first" : "second"},
                                   {"use", "sig"},
                                   {"alg", "RS256"},
                                   {"n", base64url(big_number(rsa, OSSL_PKEY_PARAM_RSA_N))},
                                   {"e", base64url(big_number(rsa, OSSL_PKEY_PARAM_RSA_E))}});
                break;
            }
            case Key::kEllipticCurve:
                entries.push_back({{"kty", "EC"},
                                   {"kid", "curve"},
                                   {"crv", "P-256"},
                                   {"x", base64url(big_number(ec_, OSSL_PKEY_PARAM_EC_PUB_X))},
                                   {"y", base64url(big_number(ec_, OSSL_PKEY_PARAM_EC_PUB_Y))}});
                break;
            case Key::kBroken:
                entries.push_back({{"kty", "RSA"}, {"kid", "broken"}, {"n", "not*base64"}, {"e", "AQAB"}});
                break;
        }
    }
    return nlohmann::json{{"keys", entries}}.dump();
}

std::string IdentityProviderFake::signature(std::string_view input, Key key,
                                            std::string_view alg) const {
    if (alg == "none") return "";
    if (alg == "HS256") {
        // The HMAC key is the PEM text of the first RSA key's public half, whatever key is passed.
        const std::string secret = public_pem(rsa_[0]);
        unsigned char mac[EVP_MAX_MD_SIZE];
        unsigned int size = 0;
        HMAC(EVP_sha256(), secret.data(), static_cast<int>(secret.size()),
             reinterpret_cast<const unsigned char*>(input.data()), input.size(), mac, &size);
        return base64url(std::string_view(reinterpret_cast<const char*>(mac), size));
    }
    // Any other alg name falls through to an RSA SHA-256 signature, so a header can name an
    // algorithm the signature does not use.
    if (key != Key::kFirstRsa && key != Key::kSecondRsa) {
        throw std::invalid_argument("only the RSA keys sign");
    }
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    size_t size = 0;
    EVP_DigestSignInit(context, nullptr, EVP_sha256(), nullptr,
                       rsa_[key == Key::kFirstRsa ? 0 : 1]);
    const auto* data = reinterpret_cast<const unsigned char*>(input.data());
    // The first call only asks for the size and the second signs. The resize keeps the size
    // actually written: 256 bytes for these keys, 342 characters once encoded.
    EVP_DigestSign(context, nullptr, &size, data, input.size());
    std::string out(size, '\0');
    EVP_DigestSign(context, reinterpret_cast<unsigned char*>(out.data()), &size, data,
                   input.size());
    EVP_MD_CTX_free(context);
    out.resize(size);
    return base64url(out);
}

std::string IdentityProviderFake::sign(const nlohmann::json& claims, Key key,
                                       std::string_view alg) const {
    const std::string header =
        base64url(nlohmann::json{{"alg", alg}, {"typ", "JWT"}, {"kid", "first"}}.dump());
    const std::string input = header + "." + base64url(claims.dump());
    return input + "." + signature(input, key, alg);
}

std::string IdentityProviderFake::sign_raw(std::string_view payload_part, Key key) const {
    // This header has no kid, and RS256 is always used; the payload part goes in as given,
    // unencoded and unchecked.
    const std::string input =
        base64url(R"({"alg":"RS256","typ":"JWT"})") + "." + std::string(payload_part);
    return input + "." + signature(input, key, "RS256");
}

}  // namespace varnel::fakes
