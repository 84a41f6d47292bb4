// The checks a decoded trainer hand passes before it is stored: the generated
// hands pass them, and one field out of its domain, anywhere in the hand or
// its tree, refuses the hand with that field's name.

#include "src/state/trainer_hand_check.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>

#include "src/state/trainer_hand_codec.hpp"
#include "src/tests/limited_child.hpp"
#include "src/tests/trainer_hands_dir.hpp"

namespace varnel::trainer {
namespace {


TrainerHand generated_hand(int i) {
    std::ifstream in(kTrainerHandsDir / ("hand_" + std::to_string(i) + ".bin"), std::ios::binary);
    auto hand = decode_trainer_hand(in);
    EXPECT_TRUE(hand.ok()) << hand.error();
    return std::move(*hand);
}

// The first node below `node` (itself included) that carries results.
Node& node_with_results(Node& node) {
    if (node.results) return node;
    for (Node& child : node.children)
        if (Node* found = &node_with_results(child); found->results) return *found;
    return node;
}

TEST(TrainerHandCheck, GeneratedHandsPass) {
    for (int i = 0; i < 3; ++i) {
        auto checked = check_trainer_hand(generated_hand(i));
        EXPECT_TRUE(checked.ok()) << i << ": " << checked.error();
    }
}

TEST(TrainerHandCheck, AFieldOutOfItsDomainIsNamed) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        std::function<void(TrainerHand&)> spoil;
        std::string error;  // its beginning
    };
    const Case cases[] = {
        {[](TrainerHand& h) { h.flop[1] = 52; }, "flop[1] is 52, not a card"},
        {[](TrainerHand& h) { h.ip_hand[0] = 255; }, "ip_hand[0] is 255, not a card"},
        {[](TrainerHand& h) { h.oop_hand[1] = h.oop_hand[0]; }, "oop_hand[1] is "},
        {[](TrainerHand& h) { h.ip_hand[1] = h.flop[2]; }, "ip_hand[1] is "},
        {[](TrainerHand& h) { h.hero_pos = 9; }, "hero_pos is 9, not a seat (0 to 8)"},
        {[](TrainerHand& h) { h.villain_pos = uint64_t{1} << 63; },
         "villain_pos is 9223372036854775808"},
        {[](TrainerHand& h) { h.villain_pos = h.hero_pos; },
         "hero_pos and villain_pos are both seat"},
        {[&](TrainerHand& h) { h.ranges[1].weights[17] = nan; }, "ranges[1][17] is nan"},
        {[](TrainerHand& h) { h.ranges[0].weights[0] = 1.5f; }, "ranges[0][0] is 1.5"},
        {[](TrainerHand& h) { h.ranges[0].weights[3] = -0.25f; }, "ranges[0][3] is -0.25"},
        {[](TrainerHand& h) { h.root.card = 60; }, "root.card is 60, not a card"},
        {[](TrainerHand& h) { h.root.children.at(0).villain_action = Action::chance(52); },
         "root.children[0].villain_action card is 52"},
        {[](TrainerHand& h) {
             h.root.children.at(0).actions = {Action::check(), Action::chance(99)};
         },
         "root.children[0].actions[1] card is 99"},
        {[](TrainerHand& h) {
             h.root.children.at(0).hero_frequencies = {0.5f, INFINITY};
         },
         "root.children[0].hero_frequencies[1] is inf"},
        {[](TrainerHand& h) { node_with_results(h.root).results->weights[1].at(2) = 2.0f; },
         ".results.weights[1][2] is 2"},
        {[](TrainerHand& h) { node_with_results(h.root).results->cards[0].at(4) = 7 + 256 * 52; },
         ".results.cards[0][4] second card is 52"},
        {[](TrainerHand& h) { node_with_results(h.root).results->cards[1].at(0) = 7 + 256 * 7; },
         ".results.cards[1][0] holds the card 7 twice"},
    };
    for (const Case& c : cases) {
        TrainerHand hand = generated_hand(0);
        ASSERT_TRUE(node_with_results(hand.root).results.has_value());
        c.spoil(hand);
        auto checked = check_trainer_hand(hand);
        ASSERT_FALSE(checked.ok()) << c.error;
        EXPECT_NE(checked.error().find(c.error), std::string::npos) << checked.error();
    }
    // A card that is not dealt carries no meaning and is not checked.
    TrainerHand hand = generated_hand(0);
    Node* undealt = &hand.root.children.at(0);
    undealt->has_card = false;
    undealt->card = 200;
    EXPECT_TRUE(check_trainer_hand(hand).ok());
}

// A sound hand costs no path text: weights at the bottom of the deepest tree
// the decoder lets through are checked as fast as at the root. Checked by a
// child with 5 s of CPU; naming every one of 32 million values by a path of a
// thousand links copies hundreds of gigabytes and does not finish.
TEST(TrainerHandCheck, DeepValuesCostNoMoreThanShallowOnes) {
    TrainerHand hand = generated_hand(0);
    Node deepest;
    deepest.hero_frequencies.assign(std::size_t{32} << 20, 0.5f);
    for (int depth = 0; depth < kMaxNodeDepth; ++depth) {
        Node parent;
        parent.children.push_back(std::move(deepest));
        deepest = std::move(parent);
    }
    hand.root = std::move(deepest);
    const int code = testing_support::run_limited({256u << 20, 5}, [&] {
        return check_trainer_hand(hand).ok() ? 0 : 1;
    });
    EXPECT_EQ(code, 0);
}

}  // namespace
}  // namespace varnel::trainer
