/*
 * Widens float32 values to doubles whose shortest text matches the float's shortest text, one at a
 * time or as a list.
 */
#include "src/dispatch/reply_json.hpp"

#include <charconv>
#include <cmath>

namespace varnel {

double page_float(float value) {
    // A non-finite value skips the text round trip and is returned as it is.
    if (!std::isfinite(value)) return value;
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    double widened = 0;
    std::from_chars(buffer, end, widened);
    return widened;
}

OrderedJson page_floats(const std::vector<float>& values) {
    OrderedJson out = OrderedJson::array();
    for (float value : values) out.push_back(page_float(value));
    return out;
}

}  // namespace varnel
