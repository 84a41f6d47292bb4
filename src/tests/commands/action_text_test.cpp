/*
 * Tests for the text form of betting lines. A line is written as tokens F, X, C, B<n>, R<n> and
 * A<n>. A token is followed by '|' when it closes a street: a call, or a second check in a row.
 * Otherwise it is followed by '-'. The empty line is written "(Root)", and lists of lines are
 * joined by ','. Reading accepts either separator and needs upper-case tokens with one optional
 * sign, a decimal amount that fits a signed 32-bit integer, and no blanks. Every refused text
 * fails with "Invalid line: " followed by the whole text. action_label gives "Kind:amount", with 0
 * for the actions that take no amount.
 */
#include "src/commands/action_text.hpp"

#include <gtest/gtest.h>

namespace varnel {
namespace {

using quillet::Action;

const Action kF = Action::fold();
const Action kX = Action::check();
const Action kC = Action::call();
Action B(int amount) {
    return Action::bet(amount);
}
Action R(int amount) {
    return Action::raise(amount);
}
Action A(int amount) {
    return Action::all_in(amount);
}

struct LineCase {
    Line line;
    std::string text;
    const char* why;
};

// One table serves both the writing and the reading tests, so each case must round-trip.
const std::vector<LineCase>& line_cases() {
    static const std::vector<LineCase> cases = {
        {{}, "(Root)", "the empty line has a name of its own"},
        {{kX, kX}, "X-X", "no separator follows the last token"},
        {{kX, kX, B(30)}, "X-X|B30", "the second check closes the flop"},
        {{B(50), R(150), kC, kX}, "B50-R150-C|X", "a call closes the street"},
        {{kX, B(30), kC, kX, kX, B(60)}, "X-B30-C|X-X|B60", "two streets closed in a row"},
        {{B(10), kF}, "B10-F", "a fold separates with a dash"},
        {{kX, B(100), R(300), A(1000), kC},
         "X-B100-R300-A1000-C",
         "bets and raises reopen the street; the closing call ends the line"},
        {{kC, kX, kX, kX}, "C|X-X|X", "the count restarts after each street"},
    };
    return cases;
}

TEST(LineText, WritesEveryCase) {
    for (const auto& c : line_cases()) {
        EXPECT_EQ(line_to_text(c.line), c.text) << c.why;
    }
}

TEST(LineText, ReadsBackWhatItWrites) {
    for (const auto& c : line_cases()) {
        // The empty line is skipped here because "(Root)" is written but never read back.
        if (c.line.empty()) continue;
        auto parsed = parse_line_text(c.text);
        ASSERT_TRUE(parsed.ok()) << c.text << ": " << parsed.error();
        EXPECT_EQ(*parsed, c.line) << c.why;
    }
}

TEST(LineText, SeparatorsAreInterchangeableWhenReading) {
    // Here '|' follows a single check and '-' follows a call, the reverse of how they would be
    // written, yet the same actions are read back.
    auto parsed = parse_line_text("X|B10-C-X|X");
    ASSERT_TRUE(parsed.ok());
    EXPECT_EQ(*parsed, (Line{kX, B(10), kC, kX, kX}));
}

TEST(LineText, JoinsLinesWithComma) {
    // An empty list gives an empty text rather than "(Root)".
    EXPECT_EQ(lines_to_text({}), "");
    EXPECT_EQ(lines_to_text({{B(50), R(250)}, {kX, kX, B(30)}}), "B50-R250,X-X|B30");
}

TEST(LineText, SplitsListsKeepingEmptyPieces) {
    using Pieces = std::vector<std::string_view>;
    // Splitting never drops a piece: n commas always give n + 1 pieces, even when some of them are
    // empty.
    EXPECT_EQ(split_line_list(""), Pieces{""});
    EXPECT_EQ(split_line_list("X-X|B30"), Pieces{"X-X|B30"});
    EXPECT_EQ(split_line_list("B50-R250,X-X|B30,"), (Pieces{"B50-R250", "X-X|B30", ""}));
    EXPECT_EQ(split_line_list(",,"), (Pieces{"", "", ""}));
}

TEST(LineText, TokenAmounts) {
    struct Case {
        const char* token;
        Action action;
        const char* why;
    };
    for (const auto& c : {
             // 2147483647 is the largest signed 32-bit value; one more is refused in
             // RejectsBadTexts.
             Case{"B2147483647", B(2147483647), "the largest 32-bit amount"},
             Case{"R+25", R(25), "a leading plus is allowed"},
             Case{"A-5", A(-5), "a sign is read; the tree judges the amount"},
             Case{"B007", B(7), "leading zeros are plain decimal"},
         }) {
        auto parsed = parse_line_token(c.token);
        ASSERT_TRUE(parsed.ok()) << c.token;
        EXPECT_EQ(*parsed, c.action) << c.why;
    }
}

TEST(LineText, RejectsBadTexts) {
    struct Case {
        const char* text;
        const char* why;
    };
    for (const auto& c : {
             Case{"", "an empty token"},
             Case{"Q5", "an unknown letter"},
             Case{"B", "an amount is required"},
             Case{"Bx", "the amount is not a number"},
             Case{"(Root)", "the empty line's name is only written, never read"},
             Case{"B99999999999", "the amount does not fit 32 bits"},
             Case{"B2147483648", "one above the largest 32-bit amount"},
             Case{"X-", "an empty last token"},
             Case{"X--X", "an empty middle token"},
             Case{"x", "letters are upper case"},
             Case{"XX", "a one-letter action stands alone"},
             Case{"B 5", "blanks are not allowed"},
             Case{"B5 ", "nor trailing blanks"},
             Case{"B+-5", "one sign at most"},
             Case{"B++5", "one plus at most"},
             Case{"B1.5", "amounts are integers"},
             Case{"X,X", "lists of lines are split by the caller"},
         }) {
        auto parsed = parse_line_text(c.text);
        ASSERT_FALSE(parsed.ok()) << c.text << ": " << c.why;
        // The error repeats the whole text, not just the token that failed.
        EXPECT_EQ(parsed.error(), std::string("Invalid line: ") + c.text) << c.why;
    }
    // A single token that fails alone gets its own message prefix.
    EXPECT_EQ(parse_line_token("Q5").error(), "Invalid line token: Q5");
}

TEST(ActionLabel, EveryDecisionKind) {
    struct Case {
        Action action;
        const char* label;
    };
    for (const auto& c :
         {Case{kF, "Fold:0"}, Case{kX, "Check:0"}, Case{kC, "Call:0"}, Case{B(75), "Bet:75"},
          Case{R(250), "Raise:250"}, Case{A(1000), "Allin:1000"}}) {
        // Fold, check and call carry no amount, so their labels end in 0.
        EXPECT_EQ(action_label(c.action), c.label);
    }
}

}  // namespace
}  // namespace varnel
