#include "src/base/json_reader.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <set>
#include <utility>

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

// Builds the value of a strict read from the parser's events. Each open array
// or object is one entry of `open_`; a member the caller does not read is
// parsed into no value at all (its `value` is null down to its end), which is
// what keeps padded replies cheap. The parser itself is iterative, so the depth
// limit here is the only bound on nesting.
class StrictJsonBuilder {
  public:
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    explicit StrictJsonBuilder(std::initializer_list<std::string_view> read_keys)
        : read_keys_(read_keys) {}

    bool null() { return put(nullptr); }
    bool boolean(bool flag) { return put(flag); }
    bool number_integer(number_integer_t number) { return put(number); }
    bool number_unsigned(number_unsigned_t number) { return put(number); }
    bool number_float(number_float_t number, const string_t&) { return put(number); }
    bool string(string_t& text) { return put(std::move(text)); }
    bool binary(binary_t& bytes) { return put(std::move(bytes)); }
    bool start_object(std::size_t) { return open(Json::value_t::object); }
    bool start_array(std::size_t) { return open(Json::value_t::array); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool key(string_t& name) {
        Open& object = open_.back();
        if (!object.keys.insert(name).second) {
            error_ = "duplicate field `" + name + "`";
            return false;
        }
        member_ = object.value != nullptr && is_read(name) ? &(*object.value)[name] : nullptr;
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
        if (error_.empty()) error_ = "invalid JSON";
        return false;
    }

    Result<Json> result() {
        if (!error_.empty()) return fail(error_);
        return std::move(root_);
    }

  private:
    struct Open {
        Json* value;                             // null inside a dropped member
        // An object's keys so far, dropped ones too. Ordered rather than hashed: the
        // keys come from outside, and keys chosen to share one hash would make a
        // hashed set quadratic.
        std::set<std::string, std::less<>> keys{};
    };

    bool is_read(std::string_view name) const {
        return read_keys_.size() == 0 ||
               std::find(read_keys_.begin(), read_keys_.end(), name) != read_keys_.end();
    }

    // Where the next value goes, or null when it is dropped.
    Json* slot() {
        if (open_.empty()) return &root_;
        Json* parent = open_.back().value;
        if (parent == nullptr) return nullptr;
        if (parent->is_object()) return std::exchange(member_, nullptr);
        parent->get_ref<Json::array_t&>().emplace_back();
        return &parent->back();
    }

    bool put(Json value) {
        if (Json* target = slot()) *target = std::move(value);
        return true;
    }

    bool open(Json::value_t kind) {
        if (open_.size() >= kMaxStrictJsonDepth) {
            error_ = "JSON nested deeper than " + std::to_string(kMaxStrictJsonDepth) + " levels";
            return false;
        }
        Json* target = slot();
        if (target != nullptr) *target = Json(kind);
        open_.push_back({target});
        return true;
    }

    bool close() {
        open_.pop_back();
        return true;
    }

    std::initializer_list<std::string_view> read_keys_;
    Json root_;
    std::vector<Open> open_;
    Json* member_ = nullptr;
    std::string error_;
};

}  // namespace

Result<Json> parse_json_strict(std::string_view text,
                               std::initializer_list<std::string_view> read_keys) {
    StrictJsonBuilder builder(read_keys);
    Json::sax_parse(text.begin(), text.end(), &builder);
    return builder.result();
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
