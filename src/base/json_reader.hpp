#pragma once
// JSON as the program reads it: the page's messages and the replies of remote
// services alike.
//
// Every typed read accepts exactly the JSON values listed for its type
// and otherwise answers the reader's own error text, "invalid type: {found},
// expected {what}" or, for a number outside the type's range, "invalid value:
// {found}, expected {what}". The JSON library alone would wrap 300 into a uint8
// as 44 and truncate 1.5 to 1, so every integer is kind- and range-checked here.
// `parse_json_strict` is the one parser for records that must not be
// ambiguous and for replies from remote services: it rejects a key that
// appears twice in one object and values nested deeper than kMaxStrictJsonDepth,
// and keeps only the members its caller reads, so a reply padded with ignored
// content costs time linear in its length and next to no memory.
// `OrderedJson` is for what the program writes: records keep the key order their
// writer gives.
//
// Every read is linear in the size of the value read.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "quillet/src/result.hpp"

namespace varnel {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;
using quillet::fail;
using quillet::Result;

// The nesting that page messages are allowed too.
inline constexpr std::size_t kMaxStrictJsonDepth = 128;

// Parses `text` as one JSON value; a key repeated within an object and arrays or
// objects nested more than kMaxStrictJsonDepth deep are errors. With `read_keys`,
// object members under any other key are checked and dropped, at every level;
// array elements are always kept. Without, everything is kept.
Result<Json> parse_json_strict(std::string_view text,
                               std::initializer_list<std::string_view> read_keys = {});

// How the reader names a value in its error texts: "null", "integer `300`",
// "floating point `1.5`", "boolean `true`", "string \"abc\"", "sequence", "map".
std::string describe_json_value(const Json& value);

// The page's reading of each argument type; T is one of int32_t, uint8_t,
// uint32_t, uint64_t, float, double, bool, std::string or a std::vector of them.
template <class T>
Result<T> read_json(const Json& value);

namespace detail {
template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};

Result<bool> read_bool(const Json& value);
Result<std::string> read_string(const Json& value);
Result<int64_t> read_integer(const Json& value, int64_t min, uint64_t max, const char* expected);
Result<uint64_t> read_uint64(const Json& value);
Result<double> read_number(const Json& value, const char* expected);
std::string invalid_type(const Json& value, std::string_view expected);
}  // namespace detail

template <class T>
Result<T> read_json(const Json& value) {
    using namespace detail;
    if constexpr (std::is_same_v<T, bool>) {
        return read_bool(value);
    } else if constexpr (std::is_same_v<T, std::string>) {
        return read_string(value);
    } else if constexpr (std::is_same_v<T, uint64_t>) {
        return read_uint64(value);
    } else if constexpr (std::is_same_v<T, float>) {
        auto number = read_number(value, "f32");
        if (!number) return fail(number.error());
        return static_cast<float>(*number);
    } else if constexpr (std::is_same_v<T, double>) {
        return read_number(value, "f64");
    } else if constexpr (std::is_integral_v<T>) {
        static_assert(
            std::is_same_v<T, uint8_t> || std::is_same_v<T, uint32_t> || std::is_same_v<T, int32_t>,
            "not a page integer type");
        const char* expected = std::is_same_v<T, uint8_t>    ? "u8"
                               : std::is_same_v<T, uint32_t> ? "u32"
                                                             : "i32";
        auto number = read_integer(value, std::numeric_limits<T>::min(),
                                   std::numeric_limits<T>::max(), expected);
        if (!number) return fail(number.error());
        return static_cast<T>(*number);
    } else {
        static_assert(IsVector<T>::value, "not a page argument type");
        if (!value.is_array()) return fail(invalid_type(value, "a sequence"));
        T out;
        out.reserve(value.size());
        for (const Json& element : value) {
            auto item = read_json<typename T::value_type>(element);
            if (!item) return fail(item.error());
            out.push_back(std::move(*item));
        }
        return out;
    }
}

}  // namespace varnel
