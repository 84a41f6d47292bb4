#pragma once
// Helpers for the action tree tests: sizes from the page's texts, a tree
// that must build, and a line written out for failure messages.

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "quillet/src/action_tree.hpp"

namespace quillet::testing {

// Bet and raise sizes from their texts; a text the parser refuses fails the
// test and gives no sizes.
inline StreetBetSizes sizes(const char* bet, const char* raise = "") {
    auto parsed = parse_bet_raise_sizes(bet, raise);
    EXPECT_TRUE(parsed.ok()) << bet << " / " << raise;
    return parsed.ok() ? *parsed : StreetBetSizes{};
}

inline ActionTree build(const ActionTreeConfig& config) {
    auto tree = ActionTree::create(config);
    EXPECT_TRUE(tree.ok()) << tree.error();
    return std::move(*tree);
}

inline std::string text(const Line& line) {
    std::ostringstream out;
    out << "[";
    for (auto action : line) out << " " << action;
    out << " ]";
    return out.str();
}

}  // namespace quillet::testing
