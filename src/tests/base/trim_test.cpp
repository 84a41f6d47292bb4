/*
 * Checks that trim removes only leading and trailing space, tab, CR and LF; other whitespace such
 * as \v and \f, and anything inside the text, stays.
 */
#include "src/base/trim.hpp"

#include <gtest/gtest.h>

namespace varnel {
namespace {

TEST(Trim, DropsOuterWhitespaceOnly) {
    struct Case {
        std::string_view text;
        std::string_view expected;
        const char* why;
    };
    const Case cases[] = {
        {"", "", "nothing to trim"},
        {" \t\r\n", "", "whitespace alone leaves nothing"},
        {"abc", "abc", "no whitespace"},
        {"\t a b \r\n", "a b", "inner whitespace stays"},
        {"x\n", "x", "a file's final line feed"},
        {"\va\f", "\va\f", "only space, tab, CR and LF count"},
    };
    for (const Case& c : cases) EXPECT_EQ(trim(c.text), c.expected) << c.why;
}

}  // namespace
}  // namespace varnel
