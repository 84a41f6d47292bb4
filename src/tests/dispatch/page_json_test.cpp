#include "src/base/json_reader.hpp"
#include "src/dispatch/reply_json.hpp"

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include <gtest/gtest.h>

#include "src/base/utf8.hpp"
#include "src/tests/limited_child.hpp"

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

TEST(PageJson, StrictParserBoundsNesting) {
    auto nested = [](std::size_t depth) {
        return std::string(depth, '[') + std::string(depth, ']');
    };
    EXPECT_TRUE(parse_json_strict(nested(kMaxStrictJsonDepth)).ok());
    for (std::string text :
         {nested(kMaxStrictJsonDepth + 1), "{\"a\":" + nested(kMaxStrictJsonDepth) + "}"}) {
        auto parsed = parse_json_strict(text);
        ASSERT_FALSE(parsed.ok());
        EXPECT_EQ(parsed.error(), "JSON nested deeper than 128 levels");
    }
}

TEST(PageJson, StrictParserKeepsOnlyTheKeysRead) {
    auto parsed = parse_json_strict(
        R"({"a":1,"pad":[{"x":{}},{"x":[]}],"o":{"a":[{"b":2,"z":3}],"c":4},"l":[5,{"a":6}]})",
        {"a", "o"});
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    EXPECT_EQ(*parsed, Json::parse(R"({"a":1,"o":{"a":[{}]}})"));
    // Dropped members are still read strictly.
    for (const char* text : {R"({"a":1,"pad":{"k":1,"k":2}})", R"({"pad":[{"k":1,"k":2}]})"}) {
        auto refused = parse_json_strict(text, {"a"});
        ASSERT_FALSE(refused.ok()) << text;
        EXPECT_EQ(refused.error(), "duplicate field `k`") << text;
    }
    EXPECT_FALSE(parse_json_strict(R"({"a":1,"pad":[1,]})", {"a"}).ok());
}

TEST(PageJson, StrictParserReadsHostileBodiesInBoundedTimeAndMemory) {
    // A reply padded under an ignored key with millions of small values, and one
    // that only opens arrays: each is read or refused by a child that may map
    // 160 MiB more than the test and spend 30 s of CPU (it needs well under a
    // second; a reader that is quadratic, or keeps what it ignores, does not finish).
    constexpr std::size_t kBody = 10 * 1024 * 1024;
    std::string padded = R"({"valid":true,"pad":[)";
    while (padded.size() < kBody) padded += "{},[],0,";
    padded += R"({}]})";
    const std::string opened(kBody, '[');
    struct Case {
        const std::string* body;
        bool reads;
    };
    for (const Case& c : {Case{&padded, true}, Case{&opened, false}}) {
        const int code = testing_support::run_limited({160u << 20, 30}, [&] {
            auto parsed = parse_json_strict(*c.body, {"valid"});
            return parsed.ok() == c.reads ? 0 : 1;
        });
        EXPECT_EQ(code, 0) << (c.reads ? "padded body" : "opened arrays");
    }
}

// Keys of 16 bytes that all share one std::hash<std::string> value, built by
// running the library's hash (64-bit MurmurHash, seed 0xc70f6907) backwards
// through its second block: the first block counts up, the second is solved for,
// and only keys that are UTF-8 text are kept.
std::vector<std::string> keys_sharing_one_hash(std::size_t count) {
    constexpr uint64_t kMul = 0xc6a4a7935bd1e995ULL;
    uint64_t inverse = kMul;  // Newton's iteration for the inverse modulo 2^64
    for (int i = 0; i < 5; ++i) inverse *= 2 - kMul * inverse;
    const auto shift_mix = [](uint64_t v) { return v ^ (v >> 47); };
    const uint64_t start = 0xc70f6907ULL ^ (16 * kMul);
    const uint64_t target = 0x0123456789abcdefULL;
    std::vector<std::string> keys;
    for (uint64_t n = 0; keys.size() < count; ++n) {
        char first[8];
        for (int i = 0; i < 8; ++i) first[i] = static_cast<char>('a' + ((n >> (4 * i)) & 15));
        uint64_t first_block = 0;
        std::memcpy(&first_block, first, 8);
        const uint64_t mixed = (start ^ (shift_mix(first_block * kMul) * kMul)) * kMul;
        const uint64_t second_block = shift_mix((mixed ^ (target * inverse)) * inverse) * inverse;
        std::string key(first, 8);
        key.append(reinterpret_cast<const char*>(&second_block), 8);
        if (is_utf8(key)) keys.push_back(std::move(key));
    }
    return keys;
}

TEST(PageJson, StrictParserKeyCheckIsImmuneToChosenHashCollisions) {
    const auto keys = keys_sharing_one_hash(std::size_t{1} << 16);
    const std::size_t shared = std::hash<std::string>{}(keys[0]);
    for (const std::string& key : keys) ASSERT_EQ(std::hash<std::string>{}(key), shared);

    Json object = Json::object();
    for (const std::string& key : keys) object[key] = 0;
    const std::string distinct = object.dump();
    const std::string repeated =
        distinct.substr(0, distinct.size() - 1) + "," + Json(keys[77]).dump() + ":1}";
    // Each is read by a child with 10 s of CPU: an ordered set needs well under a
    // second, a hashed one that chains every key in one bucket half a minute.
    struct Case {
        const std::string* text;
        std::string error;
    };
    for (const Case& c : {Case{&distinct, ""},
                          Case{&repeated, "duplicate field `" + keys[77] + "`"}}) {
        const int code = testing_support::run_limited({512u << 20, 10}, [&] {
            auto parsed = parse_json_strict(*c.text);
            if (parsed.ok() != c.error.empty()) return 1;
            if (!parsed.ok()) return parsed.error() == c.error ? 0 : 2;
            return parsed->size() == keys.size() ? 0 : 3;
        });
        EXPECT_EQ(code, 0) << (c.error.empty() ? "distinct keys" : "a key repeated");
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
