/*
 * Tests that Action and Street print their debug names, that actions order by kind and then by
 * payload, and that a payload read through the other kind's accessor is 0.
 */
#include "quillet/src/action.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace quillet {
namespace {

TEST(Action, DebugTexts) {
    struct Case {
        Action action;
        const char* text;
    };
    // Chance(0) checks that a zero payload is still printed.
    for (auto [action, text] :
         {Case{Action::none(), "None"}, Case{Action::fold(), "Fold"},
          Case{Action::check(), "Check"}, Case{Action::call(), "Call"},
          Case{Action::bet(100), "Bet(100)"}, Case{Action::raise(250), "Raise(250)"},
          Case{Action::all_in(1000), "AllIn(1000)"}, Case{Action::chance(12), "Chance(12)"},
          Case{Action::chance(0), "Chance(0)"}}) {
        EXPECT_EQ(to_string(action), text);
    }
    EXPECT_EQ(to_string(Street::Flop), "Flop");
    EXPECT_EQ(to_string(Street::Turn), "Turn");
    EXPECT_EQ(to_string(Street::River), "River");
}

TEST(Action, OrderIsKindThenPayload) {
    // Written in the expected order; every pair must compare as its positions do.
    const std::vector<Action> ordered = {
        Action::none(),    Action::fold(),       Action::check(),   Action::call(),
        Action::bet(50),   Action::bet(60),      Action::raise(10), Action::raise(50),
        Action::all_in(5), Action::all_in(1000), Action::chance(0), Action::chance(51),
    };
    for (size_t i = 0; i < ordered.size(); ++i) {
        for (size_t j = 0; j < ordered.size(); ++j) {
            // Checking both < and == for every pair proves a strict order that matches the listed
            // positions, with no two listed actions equal.
            EXPECT_EQ(ordered[i] < ordered[j], i < j) << ordered[i] << " vs " << ordered[j];
            EXPECT_EQ(ordered[i] == ordered[j], i == j) << ordered[i] << " vs " << ordered[j];
        }
    }
    // Reversing first means the sort has to move the elements to pass.
    auto shuffled = ordered;
    std::reverse(shuffled.begin(), shuffled.end());
    std::sort(shuffled.begin(), shuffled.end());
    EXPECT_EQ(shuffled, ordered);
}

TEST(Action, PayloadBelongsToItsKindOnly) {
    EXPECT_NE(Action::bet(50), Action::raise(50));
    EXPECT_NE(Action::chance(3), Action::chance(4));
    EXPECT_EQ(Action::bet(50).amount(), 50);
    EXPECT_EQ(Action::chance(7).card(), 7);
    // A chance carries no amount and an all-in carries no card, so each reads 0.
    EXPECT_EQ(Action::chance(7).amount(), 0);
    EXPECT_EQ(Action::all_in(9).card(), 0);
    EXPECT_EQ(Action(), Action::none());
}

}  // namespace
}  // namespace quillet
