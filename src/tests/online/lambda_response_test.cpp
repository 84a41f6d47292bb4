// The hand service's reply, read strictly: one table of accepted and refused texts.

#include <gtest/gtest.h>

#include "src/online/lambda_response.hpp"

namespace varnel {
namespace {

// Accepted texts must parse, and refused ones must fail with exactly the message given. Both the
// object form and the positional array form are covered, including wrong types, bytes outside
// 0..255, wrong lengths, duplicate keys, trailing text and an empty body.
TEST(LambdaResponse, Table) {
    struct Case {
        const char* text;
        const char* error;  // null: reads
        const char* why;
    };
    const Case cases[] = {
        {R"({"valid":true,"key":"k","data":{"data":[0,255,7]}})", nullptr, "object form"},
        {R"([true,"k",[[0,255,7]]])", nullptr, "array forms"},
        {R"({"data":{"data":[0,255,7],"x":1},"key":"k","valid":true,"extra":[]})", nullptr,
         "any key order, other keys ignored"},
        {R"({"valid":false,"key":"","data":{"data":[]}})", nullptr, "not valid, no bytes"},
        {R"({"valid":true,"key":"k"})", "missing field `data`", "missing key"},
        {R"({"valid":true,"key":"k","data":{}})", "missing field `data`", "missing inner key"},
        {R"({"valid":true,"valid":false,"key":"k","data":{"data":[]}})", "duplicate field `valid`",
         "key given twice"},
        {R"({"valid":1,"key":"k","data":{"data":[]}})",
         "invalid type: integer `1`, expected a boolean", "valid not a boolean"},
        {R"({"valid":true,"key":null,"data":{"data":[]}})", "invalid type: null, expected a string",
         "key not a string"},
        {R"({"valid":true,"key":"k","data":{"data":[0,256]}})",
         "invalid value: integer `256`, expected u8", "byte above 255"},
        {R"({"valid":true,"key":"k","data":{"data":[-1]}})",
         "invalid value: integer `-1`, expected u8", "byte below 0"},
        {R"({"valid":true,"key":"k","data":{"data":[1.5]}})",
         "invalid type: floating point `1.5`, expected u8", "byte not an integer"},
        {R"({"valid":true,"key":"k","data":{"data":"AQI="}})",
         "invalid type: string \"AQI=\", expected a sequence", "bytes not an array"},
        {R"([true,"k"])", "invalid length 2, expected struct LambdaResponse with 3 elements",
         "short array form"},
        {R"([true,"k",[[1],[2]]])",
         "invalid length 2, expected struct LambdaResponseData with 1 element",
         "long inner array form"},
        {R"("text")",
         "invalid type: string \"text\", expected struct LambdaResponse with 3 elements",
         "not a record"},
        {R"({"valid":true,"key":"k","data":{"data":[]}} x)", "invalid JSON",
         "text after the value"},
        {"", "invalid JSON", "empty body"},
    };
    // An ASSERT in the loop stops the test at the first failing case.
    for (const Case& c : cases) {
        auto reply = parse_lambda_response(c.text);
        if (c.error == nullptr) {
            ASSERT_TRUE(reply.ok()) << c.why << ": " << reply.error();
        } else {
            // Failure is asserted first, so error() is only read from a failed result.
            ASSERT_FALSE(reply.ok()) << c.why;
            EXPECT_EQ(reply.error(), c.error) << c.why;
        }
    }
    // Parsing the first case again checks the decoded fields, not just success.
    auto reply = parse_lambda_response(cases[0].text);
    EXPECT_TRUE(reply->valid);
    EXPECT_EQ(reply->key, "k");
    EXPECT_EQ(reply->data.data, (std::vector<uint8_t>{0, 255, 7}));
    // The array form must yield the same bytes as the object form.
    EXPECT_EQ(parse_lambda_response(cases[1].text)->data.data, reply->data.data);
}

}  // namespace
}  // namespace varnel
