/*
 * Decodes unpadded base64url strictly. A helper maps each character to its six-bit value. The
 * decoder shifts those values into an accumulator and emits a byte each time eight or more bits
 * are pending. It refuses a bad character, a length that leaves one character over, and unused low
 * bits that are not zero.
 */
#include "src/base/base64url.hpp"

#include <cstdint>

namespace varnel {

namespace {

// The six-bit value of `c`, or -1 outside the alphabet.
int sextet(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '-') return 62;
    if (c == '_') return 63;
    return -1;
}

}  // namespace

quillet::Result<std::string> base64url_decode(std::string_view text) {
    // A remainder of one leaves only six bits, too few for a byte; remainders of two and three
    // yield one and two bytes.
    if (text.size() % 4 == 1) {
        return quillet::fail("invalid length " + std::to_string(text.size()));
    }
    std::string bytes;
    bytes.reserve(text.size() * 3 / 4);
    std::uint32_t bits = 0;
    int pending = 0;  // bits held in `bits`
    for (std::size_t i = 0; i < text.size(); ++i) {
        const int value = sextet(text[i]);
        if (value < 0) {
            return quillet::fail("invalid character " +
                                 std::to_string(static_cast<unsigned char>(text[i])) +
                                 " at offset " + std::to_string(i));
        }
        // Bits shifted past the top of the 32-bit accumulator are lost harmlessly, since at most
        // 14 low bits are ever still needed.
        bits = (bits << 6) | static_cast<std::uint32_t>(value);
        pending += 6;
        if (pending >= 8) {
            pending -= 8;
            bytes.push_back(static_cast<char>((bits >> pending) & 0xFF));
        }
    }
    // Leftover bits must be zero: "QQ" yields 0x41 with four zero bits left, while "QR" leaves
    // 0001 and is refused.
    if ((bits & ((1u << pending) - 1)) != 0) {
        return quillet::fail("invalid last character at offset " + std::to_string(text.size() - 1));
    }
    return bytes;
}

}  // namespace varnel
