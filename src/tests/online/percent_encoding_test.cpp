/*
 * Checks percent_encode against a table. Unreserved bytes (letters, digits, '-', '.', '_', '~')
 * are copied, and every other byte becomes '%' and two upper-case hex digits. That includes NUL,
 * newline and each byte of a multi-byte UTF-8 character.
 */
#include "src/online/percent_encoding.hpp"

#include <gtest/gtest.h>

namespace varnel {
namespace {

TEST(PercentEncodingTest, CopiesUnreservedBytesAndEscapesEveryOther) {
    struct Case {
        std::string value;
        std::string encoded;
        std::string why;
    } cases[] = {
        {"APP_OPEN", "APP_OPEN", "ordinary event types are unchanged"},
        {"a-z.0_9~", "a-z.0_9~", "unreserved marks kept, ~ included"},
        {" ", "%20", "blank"},
        {"{\"k\":1}", "%7B%22k%22%3A1%7D", "braces, quotes, colon"},
        {"a+b@x.io", "a%2Bb%40x.io", "plus and at sign"},
        {"\xC3\xA9", "%C3%A9", "two UTF-8 bytes, two escapes, upper-case hex"},
        {"&=?/#%", "%26%3D%3F%2F%23%25", "query syntax cannot leak through"},
        {std::string("\0\n", 2), "%00%0A", "control bytes"},
        {"", "", "empty"},
    };
    // The row's why is printed on failure, so it names the failing case.
    for (const Case& c : cases) EXPECT_EQ(percent_encode(c.value), c.encoded) << c.why;
}

}  // namespace
}  // namespace varnel
