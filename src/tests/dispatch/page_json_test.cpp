#include "src/base/json_reader.hpp"
#include "src/dispatch/reply_json.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace varnel {
namespace {

TEST(PageJson, StrictParserRejectsRepeatedKeysOnly) {
    struct Case {
        const char* text;
        const char* error;  // empty when the text reads
        const char* why;
    } cases[] = {
        {R"({"a":1,"b":2})", "", "distinct keys"},
        {R"({"a":{"x":1},"b":{"x":2}})", "", "the same key in sibling objects"},
        {R"([{"a":1},{"a":2}])", "", "the same key in array elements"},
        {R"({"a":1,"a":2})", "duplicate field `a`", "a repeated key"},
        {R"({"o":{"k":1,"k":1}})", "duplicate field `k`", "a repeated key deeper down"},
        {R"({"a":1,)", "invalid JSON", "not JSON"},
    };
    for (const Case& c : cases) {
        auto parsed = parse_json_strict(c.text);
        EXPECT_EQ(parsed.ok() ? "" : parsed.error(), std::string(c.error)) << c.why;
    }
}

TEST(PageJson, ReadsEachTypeExactly) {
    auto error = [](auto result) { return result.ok() ? std::string("ok") : result.error(); };
    EXPECT_EQ(error(read_json<uint8_t>(Json(255))), "ok");
    EXPECT_EQ(error(read_json<uint8_t>(Json(256))), "invalid value: integer `256`, expected u8");
    EXPECT_EQ(error(read_json<int32_t>(Json(-2147483648LL))), "ok");
    EXPECT_EQ(error(read_json<int32_t>(Json(2147483648LL))),
              "invalid value: integer `2147483648`, expected i32");
    EXPECT_EQ(error(read_json<int32_t>(Json(2.0))),
              "invalid type: floating point `2.0`, expected i32");
    EXPECT_EQ(*read_json<uint64_t>(Json::parse("18446744073709551615")),
              std::numeric_limits<uint64_t>::max());
    EXPECT_EQ(error(read_json<uint64_t>(Json::parse("1e20"))),
              "invalid type: floating point `100000000000000000000.0`, expected u64");
    EXPECT_EQ(error(read_json<bool>(Json(1))), "invalid type: integer `1`, expected a boolean");
    EXPECT_EQ(error(read_json<std::string>(Json::object())),
              "invalid type: map, expected a string");
    EXPECT_EQ(error(read_json<double>(Json::array())), "invalid type: sequence, expected f64");
    EXPECT_EQ(error(read_json<std::vector<int32_t>>(Json::parse(R"([1,"2"])"))),
              "invalid type: string \"2\", expected i32");
    EXPECT_EQ(*read_json<std::vector<uint8_t>>(Json::parse("[0,51]")),
              (std::vector<uint8_t>{0, 51}));
    EXPECT_EQ(*read_json<float>(Json(3)), 3.0f);
}

TEST(PageJson, Float32GoesOutInItsShortestForm) {
    // Every float of a sweep reads back from the page's text as the same float.
    for (float f = 1e-6f; f < 1e6f; f *= 1.37f) {
        std::string text = OrderedJson(page_float(f)).dump();
        EXPECT_EQ(std::stof(text), f) << text;
        EXPECT_LE(text.size(), 15u) << text;
    }
    EXPECT_EQ(OrderedJson(page_float(0.1f)).dump(), "0.1");
    EXPECT_EQ(page_floats({0.3f, std::nanf(""), INFINITY}).dump(), "[0.3,null,null]");
}

}  // namespace
}  // namespace varnel
