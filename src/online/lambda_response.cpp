/*
 * Reads the hand service's reply: a strict parse, then each record accepted either as an object
 * keyed by field name or as an array of values in field order, then each value converted with
 * read_json. read_data unwraps the nested record into the payload bytes.
 */
#include "src/online/lambda_response.hpp"

#include "src/base/json_reader.hpp"

namespace varnel {

namespace {

// The values of a record given as an object (by key) or as an array (in order),
// or the reader's error.
Result<std::vector<const Json*>> record_values(const Json& value, const char* name,
                                               std::initializer_list<const char*> keys) {
    // The pointers aim into `value`, so they are valid only while the parsed document lives.
    std::vector<const Json*> values;
    if (value.is_object()) {
        for (const char* key : keys) {
            const auto found = value.find(key);
            if (found == value.end()) return fail(std::string("missing field `") + key + "`");
            values.push_back(&*found);
        }
        return values;
    }
    const std::string expected = "struct " + std::string(name) + " with " +
                                 std::to_string(keys.size()) +
                                 (keys.size() == 1 ? " element" : " elements");
    if (!value.is_array()) return fail(detail::invalid_type(value, expected));
    // The array form needs the exact count: [true, "k"] fails with "invalid length 2, expected
    // struct LambdaResponse with 3 elements".
    if (value.size() != keys.size()) {
        return fail("invalid length " + std::to_string(value.size()) + ", expected " + expected);
    }
    for (const Json& element : value) values.push_back(&element);
    return values;
}

Result<LambdaResponseData> read_data(const Json& value) {
    auto values = record_values(value, "LambdaResponseData", {"data"});
    if (!values) return fail(values.error());
    auto bytes = read_json<std::vector<uint8_t>>(*values->at(0));
    if (!bytes) return fail(bytes.error());
    return LambdaResponseData{std::move(*bytes)};
}

}  // namespace

Result<LambdaResponse> parse_lambda_response(std::string_view text) {
    // The inner record's only key is also "data", so this one list covers both levels.
    auto parsed = parse_json_strict(text, {"valid", "key", "data"});
    if (!parsed) return fail(parsed.error());
    auto values = record_values(*parsed, "LambdaResponse", {"valid", "key", "data"});
    if (!values) return fail(values.error());
    auto valid = read_json<bool>(*values->at(0));
    if (!valid) return fail(valid.error());
    auto key = read_json<std::string>(*values->at(1));
    if (!key) return fail(key.error());
    auto data = read_data(*values->at(2));
    if (!data) return fail(data.error());
    return LambdaResponse{*valid, std::move(*key), std::move(*data)};
}

}  // namespace varnel
