#include "src/base/json_reader.hpp"

#include <charconv>
#include <cmath>
#include <set>

namespace varnel {

namespace {

// Shortest text that reads back as the same double, in fixed notation, with
// ".0" on whole numbers, as the reader's error texts show floating points.
std::string float_text(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    char buffer[400];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    std::string text(buffer, end);
    if (text.find('.') == std::string::npos) text += ".0";
    return text;
}

}  // namespace

Result<Json> parse_json_strict(std::string_view text) {
    // One set of seen keys per open object; the parser reports keys in order.
    std::vector<std::set<std::string>> open_objects;
    std::string duplicate;
    auto watch = [&](int /*depth*/, Json::parse_event_t event, Json& parsed) {
        switch (event) {
            case Json::parse_event_t::object_start:
                open_objects.emplace_back();
                break;
            case Json::parse_event_t::object_end:
                open_objects.pop_back();
                break;
            case Json::parse_event_t::key:
                if (!open_objects.back().insert(parsed.get<std::string>()).second &&
                    duplicate.empty()) {
                    duplicate = parsed.get<std::string>();
                }
                break;
            default:
                break;
        }
        return true;
    };
    Json value = Json::parse(text.begin(), text.end(), watch, /*allow_exceptions=*/false);
    if (value.is_discarded()) return fail("invalid JSON");
    if (!duplicate.empty()) return fail("duplicate field `" + duplicate + "`");
    return value;
}

std::string describe_json_value(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null:
            return "null";
        case Json::value_t::boolean:
            return value.get<bool>() ? "boolean `true`" : "boolean `false`";
        case Json::value_t::number_integer:
            return "integer `" + std::to_string(value.get<int64_t>()) + "`";
        case Json::value_t::number_unsigned:
            return "integer `" + std::to_string(value.get<uint64_t>()) + "`";
        case Json::value_t::number_float:
            return "floating point `" + float_text(value.get<double>()) + "`";
        case Json::value_t::string:
            return "string " + Json(value.get<std::string>()).dump();
        case Json::value_t::array:
            return "sequence";
        default:
            return "map";
    }
}

namespace detail {

std::string invalid_type(const Json& value, std::string_view expected) {
    return "invalid type: " + describe_json_value(value) + ", expected " + std::string(expected);
}

Result<bool> read_bool(const Json& value) {
    if (!value.is_boolean()) return fail(invalid_type(value, "a boolean"));
    return value.get<bool>();
}

Result<std::string> read_string(const Json& value) {
    if (!value.is_string()) return fail(invalid_type(value, "a string"));
    return value.get<std::string>();
}

Result<int64_t> read_integer(const Json& value, int64_t min, uint64_t max, const char* expected) {
    auto out_of_range = [&] {
        return fail("invalid value: " + describe_json_value(value) + ", expected " + expected);
    };
    if (value.is_number_unsigned()) {
        if (value.get<uint64_t>() > max) return out_of_range();
        return static_cast<int64_t>(value.get<uint64_t>());
    }
    if (value.is_number_integer()) {
        int64_t number = value.get<int64_t>();
        if (number < min || (number >= 0 && static_cast<uint64_t>(number) > max)) {
            return out_of_range();
        }
        return number;
    }
    return fail(invalid_type(value, expected));
}

Result<uint64_t> read_uint64(const Json& value) {
    if (value.is_number_unsigned()) return value.get<uint64_t>();
    if (value.is_number_integer()) {
        int64_t number = value.get<int64_t>();
        if (number < 0)
            return fail("invalid value: " + describe_json_value(value) + ", expected u64");
        return static_cast<uint64_t>(number);
    }
    return fail(invalid_type(value, "u64"));
}

Result<double> read_number(const Json& value, const char* expected) {
    if (!value.is_number()) return fail(invalid_type(value, expected));
    return value.get<double>();
}

}  // namespace detail
}  // namespace varnel
