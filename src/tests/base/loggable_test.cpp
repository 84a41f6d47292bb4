/*
 * Checks that loggable turns text from outside into one printable, valid UTF-8 line. Line ends,
 * ESC, other C0 and C1 controls, DEL and the backslash come out as escapes, and bytes that are not
 * UTF-8 become U+FFFD. A text over max_bytes is cut at a character boundary and marked with an
 * ellipsis and its full byte count.
 */
#include "src/base/loggable.hpp"

#include <gtest/gtest.h>

#include "src/base/utf8.hpp"

namespace varnel {
namespace {

TEST(Loggable, RemoteTextCannotForgeLinesOrDriveTheTerminal) {
    struct Case {
        std::string text;
        std::size_t max_bytes;
        std::string logged;
        std::string why;
    };
    const Case cases[] = {
        {"1.2.0", 256, "1.2.0", "plain text unchanged"},
        {"1.2\n[2025-01-01T00:00:00Z INFO  varnel] forged", 256,
         "1.2\\n[2025-01-01T00:00:00Z INFO  varnel] forged", "a line end cannot start a line"},
        {"\x1b[2J\x1b[H", 256, "\\x1b[2J\\x1b[H", "terminal escapes are shown, not sent"},
        {"a\rb\tc\\d\x7f", 256, "a\\rb\\tc\\\\d\\x7f", "CR, tab, backslash and DEL"},
        {"\xc2\x9b"
         "31m",
         256, "\\u{9b}31m", "a C1 control (CSI)"},
        {"caf\xc3\xa9 \xff", 256, "caf\xc3\xa9 \xef\xbf\xbd", "UTF-8 kept, a bad byte replaced"},
        {std::string(1000, 'x'), 10, "xxxxxxxxxx\xe2\x80\xa6 (1000 bytes)", "a long body cut"},
        {"abcdefghi\xc3\xa9z", 10, "abcdefghi\xe2\x80\xa6 (12 bytes)",
         "never cut inside a character"},
    };
    for (const Case& c : cases) {
        const std::string logged = loggable(c.text, c.max_bytes);
        EXPECT_EQ(logged, c.logged) << c.why;
        // Besides the exact output, each case must hold the properties every logged text needs:
        // valid UTF-8, no raw line feed, no raw ESC.
        EXPECT_TRUE(is_utf8(logged)) << c.why;
        EXPECT_EQ(logged.find('\n'), std::string::npos) << c.why;
        EXPECT_EQ(logged.find('\x1b'), std::string::npos) << c.why;
    }
}

}  // namespace
}  // namespace varnel
