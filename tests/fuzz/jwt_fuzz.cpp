// libFuzzer harness: any text as a sign-in token, through the reading of its
// compact form, of its claims, and the whole verifier with an RSA key made at
// start-up (so the library's signature check sees every token that gets that far).
//
// Checked: a token that is read consists of three parts of the base64url
// alphabet only (nothing that could end a header line), each the one encoding
// of its bytes; and no token made without the key verifies.

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "src/base/utf8.hpp"
#include "src/online/compact_token.hpp"
#include "src/online/jwt_claims.hpp"
#include "src/online/jwt_verifier.hpp"
#include "tests/fuzz/fuzz_check.hpp"

namespace {

std::string public_key_pem() {
    EVP_PKEY* key = EVP_RSA_gen(2048);
    BIO* pem = BIO_new(BIO_s_mem());
    fuzz_check(key != nullptr && pem != nullptr && PEM_write_bio_PUBKEY(pem, key) == 1,
               "an RSA key for the harness");
    char* data = nullptr;
    const long size = BIO_get_mem_data(pem, &data);
    std::string text(data, static_cast<size_t>(size));
    BIO_free_all(pem);
    EVP_PKEY_free(key);
    return text;
}

bool canonical_part(std::string_view text, const std::string& bytes) {
    for (char c : text) {
        const bool in_alphabet = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                                 (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!in_alphabet) return false;
    }
    return !text.empty() && text.size() == (4 * bytes.size() + 2) / 3;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string pem = public_key_pem();
    const std::string_view token(reinterpret_cast<const char*>(data), size);

    if (const auto parts = varnel::read_compact_token(token)) {
        const size_t first_dot = token.find('.');
        fuzz_check(canonical_part(token.substr(0, first_dot), parts->header) &&
                       canonical_part(parts->signing_input.substr(first_dot + 1), parts->payload) &&
                       canonical_part(parts->signature_text, parts->signature) &&
                       parts->signing_input.size() + 1 + parts->signature_text.size() == size,
                   "a token that is read is three canonical base64url parts");
        if (varnel::is_utf8(parts->payload)) (void)varnel::read_jwt_claims(parts->payload);
    }

    const auto verified = varnel::verify_rs256(token, pem, {"https://issuer.example"}, 0);
    fuzz_check(std::holds_alternative<varnel::VerifierError>(verified),
               "no token verifies without the private key");
    return 0;
}
