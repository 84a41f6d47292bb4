// Base64url decoding: round trips against an independent encoder (OpenSSL's, by
// way of the identity-provider fake) and every text that must be refused.

#include "src/base/base64url.hpp"

#include <gtest/gtest.h>

#include <random>

#include "tests/fakes/identity_provider_fake.hpp"

namespace varnel {
namespace {

// A fixed seed makes every run draw the same bytes. Lengths 0 to 69 cover each remainder modulo 3,
// so the decoder meets every tail an unpadded text can end with, each checked against the fake's
// encoder.
TEST(Base64urlTest, RoundTripsEveryLengthAndByte) {
    std::mt19937 random(7);
    for (size_t length = 0; length < 70; ++length) {
        std::string bytes(length, '\0');
        for (char& byte : bytes) byte = static_cast<char>(random() & 0xFF);
        const std::string text = fakes::IdentityProviderFake::base64url(bytes);
        const auto decoded = base64url_decode(text);
        ASSERT_TRUE(decoded) << text << ": " << decoded.error();
        EXPECT_EQ(*decoded, bytes) << text;
    }
}

TEST(Base64urlTest, RefusesWhatIsNotTheOneEncoding) {
    const struct {
        const char* text;
        const char* why;
    } rows[] = {
        {"e30=", "padding"},
        {"e3=", "padding"},
        {"e30+", "the plain alphabet's +"},
        {"e3/0", "the plain alphabet's /"},
        {"e30 ", "a blank"},
        {"e", "one character over"},
        {"e3Ab1", "one character over"},
        {"e31", "unused bits set"},
        {"eB", "unused bits set"},
    };
    // One or five characters leave a remainder of one modulo 4, which no byte count encodes to.
    // "e31" is refused because its last character, value 53 (110101), leaves the set bits 01 after
    // the two whole bytes.
    for (const auto& row : rows) {
        EXPECT_FALSE(base64url_decode(row.text)) << row.text << ": " << row.why;
    }
    EXPECT_EQ(*base64url_decode("e30"), "{}");
    // '-', '_' and '8' are 62, 63 and 60: the bits 111110 111111 111100 give 0xFB and 0xFF, with
    // 00 left over.
    EXPECT_EQ(*base64url_decode("-_8"), "\xFB\xFF");
}

}  // namespace
}  // namespace varnel
