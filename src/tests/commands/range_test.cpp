// The range commands, driven through the dispatcher with the page's keys.

#include "src/commands/range.hpp"

#include <set>
#include <utility>

#include <gtest/gtest.h>

#include "quillet/src/card.hpp"
#include "src/tests/commands/command_harness.hpp"

namespace varnel {
namespace {

using quillet::Card;

// The grid cell of pair `index`, from the layout alone: rows and columns count
// ranks down from A; a pair sits on the diagonal, suited hands take the higher
// rank's row, off-suit hands the higher rank's column.
std::pair<int, int> cell_of(int index) {
    // Ranks from rank_of run 0 to 12 here, so the highest rank maps to number 1 and the lowest to
    // 13, matching the 1-based row and col that range_update takes.
    auto [c1, c2] = quillet::card_pair_from_index(index);
    int high = std::max(quillet::rank_of(c1), quillet::rank_of(c2));
    int low = std::min(quillet::rank_of(c1), quillet::rank_of(c2));
    int high_number = 13 - high;
    int low_number = 13 - low;
    if (high == low) return {high_number, high_number};
    // A suited hand gets the smaller number as its row, so suited cells lie above the diagonal
    // (col > row) and off-suit cells below it.
    if (quillet::suit_of(c1) == quillet::suit_of(c2)) return {high_number, low_number};
    return {low_number, high_number};
}

// The 1326 per-combo weights of a slot, indexed as quillet::card_pair_index numbers pairs.
std::vector<float> raw(CommandHarness& app, int player) {
    return app.value("range_raw_data", {{"player", player}}).get<std::vector<float>>();
}

Json update(int player, int row, int col, float weight) {
    return {{"player", player}, {"row", row}, {"col", col}, {"weight", weight}};
}

TEST(RangeGrid, EveryCellSetsExactlyItsHandClass) {
    CommandHarness app;
    for (int row = 1; row <= 13; ++row) {
        for (int col = 1; col <= 13; ++col) {
            app.value("range_clear", {{"player", 0}});
            app.value("range_update", update(0, row, col, 1.0f));
            std::vector<float> weights = raw(app, 0);
            ASSERT_EQ(weights.size(), 1326u);
            // Combos per cell: a pair has 6 (choose 2 of 4 suits), a suited hand 4 (one per suit),
            // an off-suit hand 12 (4 x 3); col > row is the suited side by cell_of.
            std::size_t expected = row == col ? 6 : col > row ? 4 : 12;
            std::size_t set = 0;
            for (int index = 0; index < 1326; ++index) {
                // Every other index must stay at 0 after the clear, so a cell that also wrote a
                // neighbour's combo fails here.
                bool in_cell = cell_of(index) == std::pair(row, col);
                ASSERT_EQ(weights[index], in_cell ? 1.0f : 0.0f)
                    << "cell " << row << "," << col << " pair " << index;
                set += in_cell;
            }
            EXPECT_EQ(set, expected) << "cell " << row << "," << col;
        }
    }
}

TEST(RangeGrid, TopCellsWriteAsHandClasses) {
    CommandHarness app;
    app.value("range_update", update(1, 1, 1, 1.0f));  // AA
    app.value("range_update", update(1, 1, 2, 1.0f));  // AKs
    app.value("range_update", update(1, 2, 1, 1.0f));  // AKo
    // AKs and AKo together are written as the class AK; 22 = 6 (AA) + 4 (AKs) + 12 (AKo).
    EXPECT_EQ(app.value("range_to_string", {{"player", 1}}), "AA,AK");
    EXPECT_EQ(app.value("range_num_combos", {{"player", 1}}), 22.0);
}

TEST(RangeGrid, CellsAreTheMeansOfTheirCombos) {
    CommandHarness app;
    // A successful parse answers null.
    EXPECT_TRUE(app.value("range_from_string", {{"player", 0}, {"str", "AsKh"}}).is_null());
    std::vector<float> grid =
        app.value("range_get_weights", {{"player", 0}}).get<std::vector<float>>();
    ASSERT_EQ(grid.size(), 169u);
    for (int cell = 0; cell < 169; ++cell) {
        // AsKh is one of AKo's 12 combos; AKo is row 2, col 1 by cell_of, so flat index (2 - 1) x
        // 13 + (1 - 1) = 13 holds 1/12 and every other cell holds 0.
        EXPECT_EQ(grid[cell], cell == 13 ? float(1.0 / 12) : 0.0f) << "cell index " << cell;
    }

    // Mixed weights, checked against means taken over the raw weights.
    const char* text = "AA:0.3,AsKh:0.7,T9s:0.2,72o:0.9,KQ:0.15,QhQd,2c2d:0.55";
    EXPECT_TRUE(app.value("range_from_string", {{"player", 2}, {"str", text}}).is_null());
    std::vector<float> weights = raw(app, 2);
    grid = app.value("range_get_weights", {{"player", 2}}).get<std::vector<float>>();
    std::vector<double> sums(169, 0.0);
    std::vector<int> counts(169, 0);
    for (int index = 0; index < 1326; ++index) {
        auto [row, col] = cell_of(index);
        // Cells are flattened row-major, (row - 1) x 13 + (col - 1), the same order
        // range_get_weights returns.
        sums[(row - 1) * 13 + (col - 1)] += weights[index];
        counts[(row - 1) * 13 + (col - 1)] += 1;
    }
    for (int cell = 0; cell < 169; ++cell) {
        // Exact float equality: the mean is taken in double and rounded once to float, so the
        // command must round its mean the same way.
        EXPECT_EQ(grid[cell], float(sums[cell] / counts[cell])) << "cell index " << cell;
    }
}

TEST(RangeCommands, CountsAndInvertsTheFullRange) {
    CommandHarness app;
    // Every slot starts empty; slot 4 is one of the six valid slots 0 to 5.
    EXPECT_EQ(app.value("range_num_combos", {{"player", 4}}), 0.0);
    app.value("range_invert", {{"player", 4}});
    EXPECT_EQ(app.value("range_num_combos", {{"player", 4}}), 1326.0);
    for (float weight : raw(app, 4)) ASSERT_EQ(weight, 1.0f);

    // Each entry covers every hand led by that rank, pairs included in 22+, so together they name
    // all 169 classes and all 1326 combos.
    const char* everything = "22+,A2+,K2+,Q2+,J2+,T2+,92+,82+,72+,62+,52+,42+,32";
    EXPECT_TRUE(app.value("range_from_string", {{"player", 5}, {"str", everything}}).is_null());
    EXPECT_EQ(app.value("range_num_combos", {{"player", 5}}), 1326.0);
    app.value("range_invert", {{"player", 5}});
    EXPECT_EQ(app.value("range_num_combos", {{"player", 5}}), 0.0);
}

TEST(RangeCommands, InvertTakesTheWeightsDecimalForm) {
    struct Case {
        float weight;
        float inverted;
        const char* why;
    };
    // Each case sets one cell (AA) and checks that inversion gives the float nearest the decimal 1
    // - w, not the float subtraction 1.0f - w.
    for (const Case& c : {
             Case{0.09f, 0.91f, "1.0f - 0.09f would give 0.90999997"},
             Case{0.33f, 0.67f, "1.0f - 0.33f would give 0.66999996"},
             Case{0.1f, 0.9f, "the float nearest 0.9"},
             Case{0.0f, 1.0f, "absent hands become full"},
             Case{1.0f, 0.0f, "full hands disappear"},
             Case{0.25f, 0.75f, "exact decimals stay exact"},
         }) {
        CommandHarness app;
        app.value("range_update", update(0, 1, 1, c.weight));
        app.value("range_invert", {{"player", 0}});
        std::vector<float> weights = raw(app, 0);
        // Cards 48 and 49 form a combo in cell 1,1 (aces); cards 0 and 1 a deuce pair outside it,
        // which starts at 0 and so inverts to 1.
        int aces = quillet::card_pair_index(Card(48), Card(49));
        int deuces = quillet::card_pair_index(Card(0), Card(1));
        EXPECT_EQ(weights[aces], c.inverted) << c.why;
        EXPECT_EQ(weights[deuces], 1.0f) << "a hand outside the cell";
    }
}

TEST(RangeCommands, InvertingTwiceRestoresExactDecimals) {
    CommandHarness app;
    // Every weight is a binary fraction (T9 takes 1), so 1 - w is exact and a second inversion
    // must give back the same floats.
    const char* text = "AA:0.5,KK:0.25,AKs:0.75,QJo:0.125,T9";
    EXPECT_TRUE(app.value("range_from_string", {{"player", 1}, {"str", text}}).is_null());
    std::vector<float> before = raw(app, 1);
    app.value("range_invert", {{"player", 1}});
    // Checks that the first inversion changed something, so the equality after the second is not
    // trivially met.
    EXPECT_NE(raw(app, 1), before);
    app.value("range_invert", {{"player", 1}});
    EXPECT_EQ(raw(app, 1), before);
}

TEST(RangeCommands, FromStringChangesOnlyItsSlot) {
    CommandHarness app;
    // AA,KK is 12 combos; being the two top pairs, they print as KK+.
    EXPECT_TRUE(app.value("range_from_string", {{"player", 3}, {"str", "AA,KK"}}).is_null());
    for (int player = 0; player < 6; ++player) {
        EXPECT_EQ(app.value("range_num_combos", {{"player", player}}), player == 3 ? 12.0 : 0.0)
            << "slot " << player;
    }
    EXPECT_EQ(app.value("range_to_string", {{"player", 3}}), "KK+");

    // A bad text resolves with the parser's message and keeps the slot.
    Answer bad = app.call("range_from_string", {{"player", 3}, {"str", "AX"}});
    // A parse failure comes back as an ok answer whose value is the parser's message, not as a
    // refusal.
    EXPECT_TRUE(bad.ok);
    EXPECT_EQ(bad.value, "Expected rank character: X");
    EXPECT_EQ(app.value("range_to_string", {{"player", 3}}), "KK+");
}

TEST(RangeCommands, RefusesBadSlotsAndCellsWritingNothing) {
    CommandHarness app;
    for (int player = 0; player < 6; ++player) {
        // Each slot is loaded with distinct content first, so any write made by a refused command
        // shows in the comparison at the end.
        app.value("range_from_string", {{"player", player}, {"str", "QQ:0.5,AKs"}});
    }
    std::vector<std::vector<float>> before;
    for (int player = 0; player < 6; ++player) before.push_back(raw(app, player));

    struct Case {
        const char* cmd;
        Json args;
        const char* error;
    };
    const Json slot6 = {{"player", 6}};
    // Valid slots are 0 to 5 and rows and cols 1 to 13; each case is one past a bound or a large
    // out-of-range number, echoed in the message.
    const Case cases[] = {
        {"range_num_combos", slot6, "Invalid player: 6"},
        {"range_clear", slot6, "Invalid player: 6"},
        {"range_invert", {{"player", 255}}, "Invalid player: 255"},
        {"range_update", update(6, 1, 1, 1.0f), "Invalid player: 6"},
        {"range_update", update(0, 0, 1, 1.0f), "Invalid row: 0"},
        {"range_update", update(0, 14, 1, 1.0f), "Invalid row: 14"},
        {"range_update", update(0, 1, 0, 1.0f), "Invalid col: 0"},
        {"range_update", update(0, 13, 255, 1.0f), "Invalid col: 255"},
        {"range_from_string", {{"player", 6}, {"str", "AA"}}, "Invalid player: 6"},
        {"range_to_string", slot6, "Invalid player: 6"},
        {"range_get_weights", slot6, "Invalid player: 6"},
        {"range_raw_data",
         {{"player", 18446744073709551615ull}},
         "Invalid player: 18446744073709551615"},
    };
    for (const Case& c : cases) {
        Answer answer = app.call(c.cmd, c.args);
        EXPECT_FALSE(answer.ok) << c.cmd << " " << c.args;
        EXPECT_EQ(answer.value, c.error) << c.cmd << " " << c.args;
    }
    // No refused command may have touched any slot's weights.
    for (int player = 0; player < 6; ++player) EXPECT_EQ(raw(app, player), before[player]);
}

}  // namespace
}  // namespace varnel
