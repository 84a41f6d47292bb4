#include "quillet/src/decimal_text.hpp"

#include <charconv>
#include <cmath>
#include <string_view>

namespace quillet {

namespace {

template <class Float>
std::string plain_decimal(Float value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    // Scientific notation without a precision gives the fewest significant
    // digits that read back to the same value («1e+20», not the exact
    // 100000002004087734272 that fixed notation would print for a float);
    // they are then laid out in plain decimal.
    char buffer[64];
    auto [end, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
    std::string out;
    if (text[0] == '-') {
        out = "-";
        text.remove_prefix(1);
    }
    std::size_t e = text.find('e');
    std::string digits;
    for (char c : text.substr(0, e))
        if (c != '.') digits += c;
    int exponent = 0;
    std::string_view exponent_text = text.substr(e + 1);
    if (exponent_text[0] == '+') exponent_text.remove_prefix(1);
    std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);

    const int before_point = exponent + 1;  // digits left of the decimal point
    const int length = static_cast<int>(digits.size());
    if (before_point <= 0) {
        out += "0." + std::string(-before_point, '0') + digits;
    } else if (before_point >= length) {
        out += digits + std::string(before_point - length, '0');
    } else {
        out += digits.substr(0, before_point) + "." + digits.substr(before_point);
    }
    return out;
}

}  // namespace

std::string decimal_text(float value) {
    return plain_decimal(value);
}

std::string decimal_text(double value) {
    return plain_decimal(value);
}

}  // namespace quillet
