// Token verification against a loopback identity provider whose keys are made at
// test time: each row of the verification table, the key-set fetch and its cache,
// and that no log line shows any part of a token.

#include "src/online/token_verification.hpp"

#include <gtest/gtest.h>

#include "tests/fakes/fake_server.hpp"
#include "tests/fakes/identity_provider_fake.hpp"
#include "src/base/base64url.hpp"
#include "src/tests/base/log_capture.hpp"
#include "tests/fakes/socket_io.hpp"

namespace varnel {
namespace {

using fakes::IdentityProviderFake;
using Key = IdentityProviderFake::Key;
using Kind = AuthError::Kind;
using nlohmann::json;

// The issuer that claims_expiring_at puts in every token and that identity_ expects.
constexpr const char* kIssuer = "https://auth.test.example";
constexpr const char* kKeySetPath = "/.well-known/jwks.json";

// One provider for the whole file: making RSA keys takes a while.
const IdentityProviderFake& provider() {
    // Built on the first call and never deleted, so every test in the file signs with the same
    // keys.
    static const auto* fake = new IdentityProviderFake;
    return *fake;
}

// iat is set one hour before exp; sub, iss and email are fixed.
json claims_expiring_at(std::int64_t exp) {
    return {{"sub", "user_1"}, {"exp", exp}, {"iat", exp - 3600}, {"iss", kIssuer},
            {"email", "a@b.c"}};
}
// Expires an hour after the current second, well beyond any leeway.
json valid_claims() {
    return claims_expiring_at(unix_now() + 3600);
}

// Every dot-separated part of `token`, and its decoded payload, that a log line
// would give away.
void expect_not_logged(const std::string& token) {
    // Collects the dot-separated parts of eight or more characters. Shorter ones, such as the
    // one-character parts of "a.b.c.d", are not searched for, since they could match unrelated
    // text.
    std::vector<std::string> secrets;
    for (size_t start = 0;;) {
        const size_t dot = token.find('.', start);
        // With no dot left, find gives npos, and substr takes the rest of the token as the last
        // part.
        const std::string part = token.substr(start, dot - start);
        if (part.size() >= 8) secrets.push_back(part);
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    for (const auto& line : LogCapture::instance().lines()) {
        for (const auto& secret : secrets) {
            EXPECT_EQ(line.text.find(secret), std::string::npos) << "logged: " << line.text;
        }
        // Also catches a decoded payload, which would show the "sub" key with its quote and colon.
        EXPECT_EQ(line.text.find("\"sub\":"), std::string::npos) << "payload logged: " << line.text;
    }
}

class TokenVerificationTest : public ::testing::Test {
  protected:
    TokenVerificationTest() {
        // The log is shared between tests; clearing it keeps expect_not_logged from seeing lines
        // left by earlier ones.
        LogCapture::instance().clear();
        // Every test starts with a key set holding only the first RSA key. Tests call serve again
        // to replace it.
        serve({Key::kFirstRsa});
    }

    void serve(const std::vector<Key>& keys) {
        server_.route("", kKeySetPath, fakes::Reply{.body = provider().key_set(keys)});
    }

    // Every verification also checks that no log line shows the token, so each test carries that
    // check without asking for it.
    AuthResult<JwtClaims> validate(const std::string& token) {
        auto result = validate_token(token, identity_, cache_);
        expect_not_logged(token);
        return result;
    }

    // Only the key-set route is served, so every recorded request is a key-set fetch.
    size_t fetches() const { return server_.requests().size(); }

    fakes::FakeServer server_;
    // identity_ calls server_.url, so server_ must be declared, and therefore built, before it.
    IdentityProvider identity_{kIssuer, server_.url(kKeySetPath)};
    KeyCache cache_;
};

// Claims besides the known ones, such as "extra", are accepted and ignored. An absent "nbf" stays
// empty.
TEST_F(TokenVerificationTest, AGenuineTokenGivesItsClaims) {
    json claims = valid_claims();
    claims["aud"] = "varnel";
    claims["v"] = 2;
    claims["extra"] = {1, 2, 3};
    const auto verified = validate(provider().sign(claims));
    ASSERT_TRUE(verified) << verified.error().text();
    EXPECT_EQ(verified->sub, "user_1");
    EXPECT_EQ(verified->exp, claims["exp"].get<std::int64_t>());
    EXPECT_EQ(verified->email, "a@b.c");
    EXPECT_EQ(verified->aud, "varnel");
    EXPECT_EQ(verified->v, 2);
    EXPECT_FALSE(verified->nbf);
    // The success line shows the optional email wrapped as Some("...").
    EXPECT_TRUE(LogCapture::instance().wait_for(
        LogCapture::literal("✅ JWT signature verified and validated for user: Some(\"a@b.c\")"),
        std::chrono::milliseconds(0)));
    EXPECT_TRUE(LogCapture::instance().wait_for(
        LogCapture::literal("🔍 Raw JWT payload:"), std::chrono::milliseconds(0)));
}

// Clearing cache_ in each row makes that row fetch the key set its keys name. In the two leeway
// rows, a token 120 seconds late is refused by the verifier itself, while one 30 seconds late
// passes the verifier and is refused after it; both give kTokenExpired.
TEST_F(TokenVerificationTest, VerificationTable) {
    const std::int64_t now = unix_now();
    json no_email = valid_claims();
    no_email.erase("email");
    json aud_list = valid_claims();
    aud_list["aud"] = {"a", "b"};
    json other_issuer = valid_claims();
    other_issuer["iss"] = "https://evil.example";
    json no_exp = valid_claims();
    no_exp.erase("exp");
    json float_exp = valid_claims();
    float_exp["exp"] = static_cast<double>(now + 3600) + 0.5;
    json nbf_future = valid_claims();
    nbf_future["nbf"] = now + 1000;  // not tested

    struct Row {
        std::vector<Key> keys;
        std::string token;
        std::optional<Kind> error;  // none: accepted
        const char* why;
    };
    // Keys are tried in order and only the last attempt's outcome counts. For the expired token,
    // the second key fails the signature, so the row reports an invalid token, not an expired one.
    const Row rows[] = {
        {{Key::kFirstRsa}, provider().sign(claims_expiring_at(now - 120)), Kind::kTokenExpired,
         "expired by more than the leeway: the verifier refuses"},
        {{Key::kFirstRsa}, provider().sign(claims_expiring_at(now - 30)), Kind::kTokenExpired,
         "expired within the leeway: refused after the verifier"},
        {{Key::kFirstRsa, Key::kSecondRsa}, provider().sign(claims_expiring_at(now - 120)),
         Kind::kInvalidToken, "only the last attempt counts: the second key fails the signature"},
        {{Key::kFirstRsa, Key::kSecondRsa}, provider().sign(valid_claims(), Key::kSecondRsa),
         std::nullopt, "the second key verifies after the first fails"},
        {{Key::kBroken, Key::kEllipticCurve, Key::kFirstRsa}, provider().sign(valid_claims()),
         std::nullopt, "keys that cannot be used are skipped"},
        {{Key::kSecondRsa}, provider().sign(valid_claims()), Kind::kInvalidToken,
         "signed with a key not in the set"},
        {{Key::kFirstRsa}, provider().sign_raw("e30*"), Kind::kInvalidToken,
         "a payload that is not base64url"},
        {{Key::kFirstRsa}, provider().sign(aud_list), Kind::kInvalidToken,
         "\"aud\" as a list cannot be read"},
        {{Key::kFirstRsa}, provider().sign(other_issuer), Kind::kValidationError, "wrong issuer"},
        {{Key::kFirstRsa}, provider().sign(no_exp), Kind::kInvalidToken, "\"exp\" is required"},
        {{Key::kFirstRsa}, provider().sign(float_exp), Kind::kInvalidToken,
         "\"exp\" must be an integer"},
        {{Key::kFirstRsa},
         provider().sign_raw(IdentityProviderFake::base64url(
             R"({"sub":"a","sub":"b","exp":)" + std::to_string(now + 60) +
             R"(,"iat":0,"iss":"https://auth.test.example"})")),
         Kind::kInvalidToken, "a claim given twice"},
        {{Key::kFirstRsa}, provider().sign(valid_claims(), Key::kFirstRsa, "none"),
         Kind::kInvalidToken, "alg none is refused"},
        {{Key::kFirstRsa}, provider().sign(valid_claims(), Key::kFirstRsa, "HS256"),
         Kind::kInvalidToken, "HS256 keyed with the public key is refused"},
        {{Key::kFirstRsa}, provider().sign(valid_claims(), Key::kFirstRsa, "rs256"),
         Kind::kInvalidToken, "the algorithm's name is exact"},
        {{Key::kFirstRsa}, provider().sign(no_email), std::nullopt, "\"email\" is optional"},
        {{Key::kFirstRsa}, provider().sign(nbf_future), std::nullopt, "\"nbf\" is not tested"},
    };
    for (const Row& row : rows) {
        serve(row.keys);
        cache_.clear();
        const auto verified = validate(row.token);
        // A row with no error must verify. A row with one must fail with exactly that kind, and
        // being accepted is reported separately.
        if (!row.error) {
            EXPECT_TRUE(verified) << row.why << ": " << verified.error().text();
        } else if (verified) {
            ADD_FAILURE() << row.why << ": accepted";
        } else {
            EXPECT_EQ(verified.error().kind, *row.error) << row.why << ": " << verified.error().text();
        }
    }
}

// A genuine token whose signature holds a "-" or "_", so that rewriting it in the
// plain alphabet changes it.
std::string token_with_url_characters_in_its_signature() {
    // Each jti gives a new payload and so a new signature. The search starts at the last dot, so
    // only characters of the signature count.
    for (int jti = 0;; ++jti) {
        json claims = valid_claims();
        claims["jti"] = std::to_string(jti);
        std::string token = provider().sign(claims);
        if (token.find_first_of("-_", token.rfind('.')) != std::string::npos) return token;
    }
}

TEST_F(TokenVerificationTest, HostileTokensAreRefusedBeforeAnyFetch) {
    const std::string genuine = token_with_url_characters_in_its_signature();
    // Verifying the genuine token fetches the key set once. The cache is then cleared, so any
    // later fetch would raise the count checked at the end.
    ASSERT_TRUE(validate(genuine));
    cache_.clear();
    const size_t first_dot = genuine.find('.');
    const size_t second_dot = genuine.rfind('.');
    const std::string header = genuine.substr(0, first_dot);
    const std::string payload = genuine.substr(first_dot + 1, second_dot - first_dot - 1);
    const std::string signature = genuine.substr(second_dot + 1);
    const auto with_parts = [](const std::string& h, const std::string& p, const std::string& s) {
        return h + "." + p + "." + s;
    };
    std::string plain_alphabet = signature;
    // Maps '-' to '+' and '_' to '/', turning base64url into the standard alphabet. The helper
    // above ensures at least one character changes.
    for (char& c : plain_alphabet) c = c == '-' ? '+' : c == '_' ? '/' : c;
    // 256 signature bytes end in two characters, the second carrying four unused
    // bits: setting one of them writes the same bytes a second way.
    ASSERT_EQ(signature.size() % 4, 2u);
    ASSERT_NE(std::string_view("AQgw").find(signature.back()), std::string_view::npos);
    std::string unused_bits_set = signature;
    ++unused_bits_set.back();  // A→B, Q→R, g→h, w→x: the lowest unused bit
    // Decodes the payload and encodes it again before adding "==", so the bytes are unchanged and
    // only the padding differs.
    const std::string padded_payload =
        IdentityProviderFake::base64url(*base64url_decode(payload)) + "==";

    // Every row must be refused as an invalid token before the key set is read. The first row is a
    // short token of its own, not built from the genuine one, and the NUL row uses a length so the
    // byte is kept.
    const struct {
        std::string token;
        const char* why;
    } rows[] = {
        {"eyJhbGciOiJSUzI1NiJ9.e30.\xC3\xA9", "a byte >= 0x80 in the signature"},
        {with_parts(header + "\xC3\xA9", payload, signature), "a byte >= 0x80 in the header"},
        {with_parts(header, payload + "\xFF", signature), "a byte >= 0x80 in the payload"},
        {with_parts(header, payload, "\x80" + signature), "a byte >= 0x80 leading the signature"},
        {genuine + "==", "padding after a genuine signature"},
        {with_parts(header + "=", payload, signature), "padding in the header"},
        {genuine + "\r\n", "a line end: would reach a request header"},
        {genuine + "\r\nX-Injected: 1", "a header line"},
        {genuine + "!!!!", "characters outside the alphabet"},
        {genuine + " ", "a trailing blank"},
        {" " + genuine, "a leading blank"},
        {with_parts(header, payload, signature.substr(0, 100) + "\t" + signature.substr(100)),
         "a tab inside the signature"},
        {with_parts(header, payload, plain_alphabet), "the signature in the plain alphabet"},
        {with_parts(header, payload, unused_bits_set), "the signature with unused bits set"},
        {with_parts(header, padded_payload, signature), "the payload re-encoded with padding"},
        {with_parts(header, payload, ""), "no signature"},
        {with_parts("", payload, signature), "no header"},
        {std::string("\0", 1) + genuine, "a NUL byte"},
    };
    for (const auto& row : rows) {
        // Guards that each change really altered the token, so a refusal is not passing off the
        // genuine token as a hostile one.
        ASSERT_NE(row.token, genuine) << row.why;
        const auto verified = validate(row.token);
        ASSERT_FALSE(verified) << row.why << ": accepted";
        EXPECT_EQ(verified.error().kind, Kind::kInvalidToken) << row.why;
    }
    // One fetch in all: none of the hostile rows reached the fetch.
    EXPECT_EQ(fetches(), 1u) << "only the genuine token fetched the key set";
    EXPECT_TRUE(LogCapture::instance().wait_for("❌ Invalid JWT encoding: .+",
                                                std::chrono::milliseconds(0)));
}

TEST_F(TokenVerificationTest, AWrongIssuerSaysSo) {
    json claims = valid_claims();
    claims["iss"] = "https://evil.example";
    const auto verified = validate(provider().sign(claims));
    ASSERT_FALSE(verified);
    EXPECT_TRUE(verified.error().text().starts_with("Validation error: Invalid issuer: "))
        << verified.error().text();
}

TEST_F(TokenVerificationTest, AnExpiryEqualToNowIsAccepted) {
    // Retried when the second turns between signing and verifying.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const std::int64_t now = unix_now();
        const auto verified = validate(provider().sign(claims_expiring_at(now)));
        // If the second turned between signing and checking, the token is already a second old, so
        // the attempt is retried instead of judged.
        if (unix_now() != now) continue;
        EXPECT_TRUE(verified) << verified.error().text();
        return;
    }
    FAIL() << "the clock never held still for a second";
}

// With no RSA key in the set, no signature is attempted. The "all keys" failure is never logged,
// and the error text stays generic.
TEST_F(TokenVerificationTest, OnlyEllipticCurveKeysMeanNoAttempt) {
    serve({Key::kEllipticCurve, Key::kEllipticCurve});
    const auto verified = validate(provider().sign(valid_claims()));
    ASSERT_FALSE(verified);
    EXPECT_EQ(verified.error().text(), "Invalid authentication token");
    EXPECT_TRUE(LogCapture::instance().wait_for(
        LogCapture::literal("❌ No suitable RSA keys found in JWKS"), std::chrono::milliseconds(0)));
    EXPECT_FALSE(LogCapture::instance().wait_for("❌ JWT validation failed with all keys: .*",
                                                 std::chrono::milliseconds(0)));
}

// A key that cannot become a decoding key is logged and skipped. With nothing else in the set, the
// token ends up invalid.
TEST_F(TokenVerificationTest, ABrokenKeyIsLoggedAndSkipped) {
    serve({Key::kBroken});
    const auto verified = validate(provider().sign(valid_claims()));
    ASSERT_FALSE(verified);
    EXPECT_EQ(verified.error().kind, Kind::kInvalidToken);
    EXPECT_TRUE(LogCapture::instance().wait_for("⚠️ Failed to create decoding key: .+",
                                                std::chrono::milliseconds(0)));
}

TEST_F(TokenVerificationTest, NotThreePartsFailsBeforeAnyFetch) {
    // "abc.def" splits into two parts and "a.b.c.d" into four. The logged line checked below is
    // for the two-part case, and none of the three causes a fetch.
    for (const std::string token : {"abc.def", "a.b.c.d", ""}) {
        const auto verified = validate(token);
        ASSERT_FALSE(verified);
        EXPECT_EQ(verified.error().kind, Kind::kInvalidToken);
    }
    EXPECT_TRUE(LogCapture::instance().wait_for(
        LogCapture::literal("❌ Invalid JWT format - expected 3 parts, got 2"),
        std::chrono::milliseconds(0)));
    EXPECT_EQ(fetches(), 0u);
}

// After the first fetch, the route drops every connection. Two more verifications still succeed
// from the cache, with still one fetch.
TEST_F(TokenVerificationTest, TheKeySetIsFetchedOnceAndOutlivesAnOutage) {
    const std::string token = provider().sign(valid_claims());
    ASSERT_TRUE(validate(token));
    EXPECT_TRUE(LogCapture::instance().wait_for(
        LogCapture::literal("✅ Fetched 1 JWKS keys"), std::chrono::milliseconds(0)));
    server_.route("", kKeySetPath, fakes::Reply{.mode = fakes::Reply::Mode::Drop});
    ASSERT_TRUE(validate(token));
    ASSERT_TRUE(validate(token));
    EXPECT_EQ(fetches(), 1u);
}

// A dropped connection and a 503 with an HTML body both fail, each with its own text prefix. The
// third call fetches again, three fetches in all, which shows neither failure was cached.
TEST_F(TokenVerificationTest, AFailedFetchIsNotCached) {
    const std::string token = provider().sign(valid_claims());
    server_.route("", kKeySetPath, fakes::Reply{.mode = fakes::Reply::Mode::Drop});
    auto verified = validate(token);
    ASSERT_FALSE(verified);
    EXPECT_TRUE(verified.error().text().starts_with("Validation error: Failed to fetch JWKS: "))
        << verified.error().text();

    // The 503 body is still read as a key set, so the reported error is a parse failure, not a
    // fetch failure.
    server_.route("", kKeySetPath, fakes::Reply{.status = 503, .body = "<html>down</html>"});
    verified = validate(token);
    ASSERT_FALSE(verified);
    EXPECT_TRUE(verified.error().text().starts_with("Validation error: Failed to parse JWKS: "))
        << verified.error().text();

    serve({Key::kFirstRsa});
    EXPECT_TRUE(validate(token));
    EXPECT_EQ(fetches(), 3u);
}

// A key set of `count` elliptic-curve entries.
std::string ec_keys(size_t count) {
    return provider().key_set(std::vector<Key>(count, Key::kEllipticCurve));
}

TEST_F(TokenVerificationTest, AnOversizedModulusIsSkipped) {
    // A modulus of 8,200 bits: odd, so that only its size is wrong.
    std::string modulus(1025, '\xA5');
    // 1025 bytes whose first byte has its top bit set give 1025 × 8 = 8200 bits, above the 8192
    // the log line names.
    json set = json::parse(provider().key_set({Key::kFirstRsa}));
    const json oversized = {
        {"kty", "RSA"}, {"n", IdentityProviderFake::base64url(modulus)}, {"e", "AQAB"}};
    // Inserted ahead of the usable key, so the good key is reached only after this one has been
    // skipped.
    set["keys"].insert(set["keys"].begin(), oversized);
    server_.route("", kKeySetPath, fakes::Reply{.body = set.dump()});
    EXPECT_TRUE(validate(provider().sign(valid_claims())));
    EXPECT_TRUE(LogCapture::instance().wait_for(
        LogCapture::literal("⚠️ Failed to create decoding key: a modulus of 8200 bits, more than 8192"),
        std::chrono::milliseconds(0)));
}

TEST_F(TokenVerificationTest, KeysAreBuiltOnceWhenTheSetIsFetched) {
    const std::string token = provider().sign(valid_claims());
    ASSERT_TRUE(validate(token));
    const PreparedKeys prepared = cache_.get();
    ASSERT_TRUE(prepared);
    ASSERT_EQ(prepared->size(), 1u);
    EXPECT_TRUE((*prepared)[0].public_key_pem);
    ASSERT_TRUE(validate(token));
    // Compares pointers: the second verification must return the same prepared object, not a
    // rebuilt one.
    EXPECT_EQ(cache_.get(), prepared) << "a verification reuses the keys built at the fetch";
}

TEST_F(TokenVerificationTest, KeySetReading) {
    struct Row {
        std::string body;
        std::string error_part;  // empty: readable
    };
    // Unknown fields and EC keys are read without complaint. A numeric kid, a missing kty, a
    // non-array "keys", a missing "keys" or a top-level array fail with the structure's name. The
    // first ec_keys row reaches kMaxKeySetKeys exactly and the next passes it by one. 1<<20
    // opening brackets pass the 128-level depth limit, and "keys" given twice is refused.
    const Row rows[] = {
        {R"({"keys":[]})", ""},
        {R"({"keys":[{"kty":"EC","crv":"P-256","x":"AA","y":"AA"}],"extra":1})", ""},
        {R"({"keys":[{"kty":"RSA","n":"AQAB","e":"AQAB","kid":7}]})", "struct JwksKey"},
        {R"({"keys":[{"n":"AQAB","e":"AQAB"}]})", "struct JwksKey"},
        {R"({"keys":{}})", "struct JwksResponse"},
        {R"({})", "struct JwksResponse"},
        {R"([])", "struct JwksResponse"},
        {ec_keys(kMaxKeySetKeys), ""},
        {ec_keys(kMaxKeySetKeys + 1), "more than 32"},
        // A hostile body: nested past the reader's limit, or a key given twice.
        {std::string(1 << 20, '['), "nested deeper than 128 levels"},
        {R"({"keys":[],"keys":[]})", "struct JwksResponse"},
    };
    // For each unreadable body, only part of the error is checked: the structure that failed or
    // the limit that was passed.
    for (const Row& row : rows) {
        const auto keys = parse_key_set(row.body);
        if (row.error_part.empty()) {
            EXPECT_TRUE(keys) << row.body << ": " << keys.error();
        } else {
            ASSERT_FALSE(keys) << row.body;
            EXPECT_NE(keys.error().find(row.error_part), std::string::npos) << keys.error();
        }
    }
}

}  // namespace
}  // namespace varnel
