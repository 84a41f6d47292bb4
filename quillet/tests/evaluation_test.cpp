/*
 * Checks the river terminal payoffs of a PostFlopGame against an oracle that sums over every
 * disjoint pair of OOP and IP hands, for folds and showdowns, with and without rake and ICM. Each
 * fixture builds an action tree that starts on the river from an OracleSpot, sets up a game with
 * the spot's ranges and board, and compares terminal_payoffs on hand-made terminal nodes with the
 * oracle. Further tests require the batched river_terminal_payoffs to equal single evaluations bit
 * for bit on each vector path, fix the rake rule, check ICM equity against a finishing-order
 * model, and check the bunching evaluation on a hand-built game.
 */
#include "quillet/src/game/evaluation.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <vector>

#include "quillet/src/action_tree.hpp"
#include "quillet/src/game/batched_evaluation.hpp"
#include "quillet/src/hand.hpp"
#include "quillet/src/icm.hpp"
#include "quillet/src/vector_path.hpp"

namespace quillet {
namespace {

// ---------------------------------------------------------------------------
// Oracle: every payoff from the pairwise definition.

struct Payouts {
    // Prizes by place; some tests pass them unsorted.
    std::vector<std::int32_t> payouts;
    // Stacks of the players who are not in the hand.
    std::vector<std::int32_t> others;
    // Chips OOP and IP hold behind, without their share of the pot.
    std::int32_t oop = 0;
    std::int32_t ip = 0;
};

// One river spot: the five board cards, both ranges, the starting pot, the rake settings, and the
// ICM setup, which is used only when icm is set.
struct OracleSpot {
    std::array<Card, 5> board;
    std::array<Range, 2> ranges;
    std::int32_t pot = 100;
    double rake_rate = 0.0;
    double rake_cap = 0.0;
    bool icm = false;
    Payouts icm_payouts;
};

// Blocked pairs, which share a card, never meet in the oracle.
bool disjoint(const HoleCards& a, const HoleCards& b) {
    return a.first != b.first && a.first != b.second && a.second != b.first && a.second != b.second;
}

HandValue value_on(const HoleCards& hand, const std::array<Card, 5>& board) {
    std::array<Card, 7> cards = {hand.first, hand.second, board[0], board[1],
                                 board[2],   board[3],    board[4]};
    // The oracle compares these values with > and ==, so a larger value wins and equal values
    // split the pot.
    return hand_value(cards);
}

// ICM value of `player`'s stack after a hand that `winner` takes when each
// player has put `amount` chips in, among the other stacks, less its value
// at the root. At the root each player holds its chips behind and half the
// pot, OOP the odd chip; after the hand the winner holds its chips behind and
// the whole pot, the loser what it did not put in.
double icm_gain(const OracleSpot& spot, int player, int winner, std::int32_t amount) {
    const Payouts& p = spot.icm_payouts;
    const std::array<std::int32_t, 2> behind = {p.oop, p.ip};
    // With pot 101, OOP starts with 51 of it and IP with 50; OOP with 300 behind starts at 351.
    const std::array<std::int32_t, 2> start = {p.oop + (spot.pot + 1) / 2, p.ip + spot.pot / 2};
    std::array<std::int32_t, 2> after;
    // The winner's own amount comes back with the pot, so chips are conserved: with pot 101,
    // amount 300, IP 1000 behind and OOP 300 behind, the stacks end at 1401 and 0.
    after[winner] = behind[winner] + spot.pot + amount;
    after[1 - winner] = behind[1 - winner] - amount;
    auto value_of = [&](std::array<std::int32_t, 2> stacks) {
        // Stacks are passed to icm_equities in ascending order, and the player's equity is read at
        // the position of its own stack in that order.
        std::vector<std::int32_t> all = p.others;
        all.push_back(stacks[0]);
        all.push_back(stacks[1]);
        std::sort(all.begin(), all.end());
        std::vector<double> equities = icm_equities(p.payouts, all);
        auto at = std::find(all.begin(), all.end(), stacks[player]) - all.begin();
        return equities[static_cast<std::size_t>(at)];
    };
    return value_of(after) - value_of(start);
}

enum class Kind { OopFolds, IpFolds, Showdown };

// Values of every hand of `player` at a terminal node of `amount` chips each.
std::vector<double> oracle_payoffs(const OracleSpot& spot, const PostFlopGame& game, Kind kind,
                                   std::int32_t amount, int player,
                                   const std::vector<float>& opp_reach) {
    const auto& mine = game.private_hands[player];
    const auto& theirs = game.private_hands[1 - player];
    double combos = 0.0;
    // The normalizer is the total initial weight over every disjoint OOP-IP pair, whatever the
    // reach, so every value is per unit of that total.
    for (std::size_t i = 0; i < game.private_hands[0].size(); ++i)
        for (std::size_t j = 0; j < game.private_hands[1].size(); ++j)
            if (disjoint(game.private_hands[0][i], game.private_hands[1][j]))
                combos += double(game.initial_weights[0][i]) * double(game.initial_weights[1][j]);

    // Each player has put amount on top of the starting pot: pot 100 and amount 50 give 200, rake
    // min(0.05·200, 3) = 3 and half 100.
    double pot = spot.pot + 2.0 * amount;
    double rake = std::min(spot.rake_rate * pot, spot.rake_cap);
    double half = pot / 2;
    std::vector<double> values(mine.size(), 0.0);
    for (std::size_t h = 0; h < mine.size(); ++h) {
        for (std::size_t j = 0; j < theirs.size(); ++j) {
            if (!disjoint(mine[h], theirs[j])) continue;
            double chips;  // what the player wins, in chips or ICM value
            if (kind != Kind::Showdown) {
                // A player folds when the folding side is its own: OOP folds for player 0, IP
                // folds for player 1.
                bool i_fold = (kind == Kind::OopFolds) == (player == 0);
                // Under ICM the equity gain replaces chips entirely, and no rake is applied.
                if (spot.icm)
                    chips = icm_gain(spot, player, i_fold ? 1 - player : player, amount);
                else
                    chips = i_fold ? -half : half - rake;
            } else {
                // Without ICM a win is half the pot less rake, a loss is minus half, and a tie
                // costs each side half the rake, -1.5 with rake 3.
                HandValue a = value_on(mine[h], spot.board);
                HandValue b = value_on(theirs[j], spot.board);
                // An ICM tie scores 0; otherwise the winner's gain is computed as for a fold.
                if (spot.icm)
                    chips = a == b ? 0.0
                                   : icm_gain(spot, player, a > b ? player : 1 - player, amount);
                else
                    chips = a > b ? half - rake : a < b ? -half : -rake / 2;
            }
            // Each opposing hand counts by its reach; the player's own reach is not applied.
            values[h] += chips * opp_reach[j];
        }
        values[h] /= combos;
    }
    return values;
}

// ---------------------------------------------------------------------------
// Fixtures

Range random_range(std::mt19937& rng, double density) {
    // Each entry of the range is kept with probability density, at a weight in [0.05, 1), so a
    // kept hand never has a weight near 0.
    std::bernoulli_distribution pick(density);
    std::uniform_real_distribution<float> weight(0.05f, 1.0f);
    Range range;
    for (float& w : range.weights) w = pick(rng) ? weight(rng) : 0.0f;
    return range;
}

std::array<Card, 5> random_board(std::mt19937& rng) {
    std::vector<Card> deck(kNumCards);
    for (int c = 0; c < kNumCards; ++c) deck[c] = static_cast<Card>(c);
    // Shuffling the full deck gives five distinct cards.
    std::shuffle(deck.begin(), deck.end(), rng);
    return {deck[0], deck[1], deck[2], deck[3], deck[4]};
}

std::unique_ptr<PostFlopGame> river_game(const OracleSpot& spot) {
    ActionTreeConfig config;
    config.initial_state = Street::River;
    config.starting_pot = spot.pot;
    config.effective_stack = 1000;
    config.rake_rate = spot.rake_rate;
    config.rake_cap = spot.rake_cap;
    config.using_icm = spot.icm;
    config.icm_payouts = spot.icm_payouts.payouts;
    config.icm_stacks = spot.icm_payouts.others;
    config.oop_icm_stack = spot.icm_payouts.oop;
    config.ip_icm_stack = spot.icm_payouts.ip;
    auto tree = ActionTree::create(config);
    EXPECT_TRUE(tree.ok());
    CardConfig cards;
    // The game receives the ranges and all five board cards, so the set-up starts directly on the
    // river.
    cards.range = spot.ranges;
    cards.flop = {spot.board[0], spot.board[1], spot.board[2]};
    cards.turn = spot.board[3];
    cards.river = spot.board[4];
    auto game = std::make_unique<PostFlopGame>();
    auto set_up = game->set_up(cards, *tree);
    EXPECT_TRUE(set_up.ok()) << set_up.error();
    return game;
}

GameTreeNode terminal(Kind kind, std::int32_t amount, const std::array<Card, 5>& board) {
    GameTreeNode node;
    // The player byte marks the folder, with the fold flag plus OOP or IP, or else a showdown with
    // the terminal flag.
    node.player = kind == Kind::OopFolds  ? std::uint8_t(kPlayerFoldFlag | kPlayerOop)
                  : kind == Kind::IpFolds ? std::uint8_t(kPlayerFoldFlag | kPlayerIp)
                                          : kPlayerTerminalFlag;
    node.amount = amount;
    node.turn = board[3];
    node.river = board[4];
    return node;
}

std::vector<float> random_reach(std::mt19937& rng, std::size_t n) {
    std::uniform_real_distribution<float> weight(0.0f, 1.0f);
    std::bernoulli_distribution zero(0.2);
    std::vector<float> reach(n);
    // About a fifth of the entries are exactly 0, so hands the opponent never reaches are covered.
    for (float& r : reach) r = zero(rng) ? 0.0f : weight(rng);
    return reach;
}

// Compares every kind of node, both players, a few amounts, against the oracle.
void expect_matches_oracle(const OracleSpot& spot, std::mt19937& rng, const char* why) {
    auto game = river_game(spot);
    for (Kind kind : {Kind::OopFolds, Kind::IpFolds, Kind::Showdown}) {
        for (std::int32_t amount : {0, 37, 250}) {
            for (int player = 0; player < 2; ++player) {
                auto reach = random_reach(rng, game->private_hands[1 - player].size());
                // Starting at -1 makes any entry the evaluation leaves unwritten show up as a
                // mismatch.
                std::vector<float> fast(game->private_hands[player].size(), -1.0f);
                terminal_payoffs(*game, fast, terminal(kind, amount, spot.board), player, reach);
                auto want = oracle_payoffs(spot, *game, kind, amount, player, reach);
                double scale = 0.0;
                for (double v : want) scale = std::max(scale, std::abs(v));
                for (std::size_t h = 0; h < fast.size(); ++h) {
                    // The tolerance scales with the largest oracle magnitude, so float rounding on
                    // large values passes while small values are still checked; the 1e-12 term
                    // covers an all-zero result.
                    ASSERT_NEAR(fast[h], want[h], 1e-6 * scale + 1e-12)
                        << why << ": kind " << int(kind) << ", amount " << amount << ", player "
                        << player << ", hand " << h;
                }
            }
        }
    }
}

// ---------------------------------------------------------------------------

TEST(TerminalPayoffs, MatchThePairwiseDefinitionOnRandomRiverSpots) {
    std::mt19937 rng(20261214);
    struct Case {
        double rake_rate;
        double rake_cap;
        bool icm;
        bool same_ranges;  // both players hold the same hands: same-hand terms everywhere
        const char* why;
    };
    const Case cases[] = {
        {0.0, 0.0, false, false, "no rake: two sweeps"},
        {0.05, 3.0, false, false, "rake capped"},
        {0.05, 1000.0, false, true, "rake uncapped, identical hands counted once"},
        {0.05, 0.0, false, true, "cap 0 is no rake"},
        {0.0, 0.0, true, false, "ICM fold and showdown"},
        {0.0, 0.0, true, true, "ICM, identical hands counted once"},
    };
    for (const Case& c : cases) {
        // Four rounds per case, alternating even and odd pots and raising OOP's stack by 40 chips
        // each round.
        for (int round = 0; round < 4; ++round) {
            OracleSpot spot;
            spot.board = random_board(rng);
            spot.ranges[0] = random_range(rng, 0.08);
            spot.ranges[1] = c.same_ranges ? spot.ranges[0] : random_range(rng, 0.08);
            spot.pot = round % 2 == 0 ? 100 : 75;  // an odd pot splits its halves unevenly
            spot.rake_rate = c.rake_rate;
            spot.rake_cap = c.rake_cap;
            spot.icm = c.icm;
            // Later rounds list the places out of order, more of them than players.
            Payouts payouts = {{50, 30, 20}, {400, 250}, 300 + 40 * round, 200};
            if (round >= 2) payouts.payouts = {20, 3, 50, 2, 30, 1, 1};
            spot.icm_payouts = payouts;
            expect_matches_oracle(spot, rng, c.why);
        }
    }
}

TEST(RiverTerminalPayoffs, EqualTheSingleEvaluationsBitForBit) {
    // Terminals of one board, so that both kinds fill a batch and leave the
    // rest to a narrower batch (showdowns) or to a single evaluation (folds);
    // the opponent reaches nothing at a showdown and at a fold, and a single
    // hand at another fold. Every build of the loops gives the same bits.
    std::mt19937 rng(20261215);
    struct Case {
        double rake_rate;
        bool icm;
        const char* why;
    };
    const Case cases[] = {
        {0.0, false, "chips"},
        {0.05, false, "raked showdowns are evaluated one by one"},
        {0.0, true, "ICM"},
    };
    std::vector<VectorPath> paths = {VectorPath::Generic};
    // The AVX2 path is tried only where the CPU supports it; the path in force beforehand is
    // restored after all cases.
    if (avx2_available()) paths.push_back(VectorPath::Avx2);
    const VectorPath saved = vector_path();
    for (const Case& c : cases) {
        OracleSpot spot;
        spot.board = random_board(rng);
        spot.ranges = {random_range(rng, 0.3), random_range(rng, 0.3)};
        spot.rake_rate = c.rake_rate;
        spot.rake_cap = 3.0;
        spot.icm = c.icm;
        spot.icm_payouts = {{50, 30, 20}, {400, 250}, 300, 200};
        auto game = river_game(spot);
        for (int player = 0; player < 2; ++player) {
            std::size_t hands = game->private_hands[player].size();
            std::size_t opp_hands = game->private_hands[1 - player].size();
            std::vector<GameTreeNode> nodes;
            std::vector<std::vector<float>> reaches;
            // The 2·kPayoffLanes+3 terminals alternate kPayoffLanes+2 showdowns with
            // kPayoffLanes+1 folds, the folds alternating IP and OOP, and the amounts grow by 5
            // per terminal.
            for (std::size_t i = 0; i < 2 * kPayoffLanes + 3; ++i) {
                Kind kind = i % 2 == 0       ? Kind::Showdown
                            : (i / 2) % 2 == 0 ? Kind::IpFolds
                                               : Kind::OopFolds;
                nodes.push_back(terminal(kind, static_cast<std::int32_t>(5 * i), spot.board));
                reaches.push_back(random_reach(rng, opp_hands));
            }
            // Terminal 4 is a showdown, 5 an IP fold (i/2 = 2) and 7 an OOP fold (i/2 = 3).
            for (int i : {4, 5, 7}) std::fill(reaches[i].begin(), reaches[i].end(), 0.0f);
            reaches[7][opp_hands / 2] = 0.5f;
            for (VectorPath path : paths) {
                set_vector_path(path);
                // Batched and single outputs both start at 7.0, so they are compared from
                // identical contents.
                std::vector<std::vector<float>> batched(nodes.size(), std::vector<float>(hands, 7.0f));
                std::vector<PendingTerminal> pending;
                for (std::size_t i = 0; i < nodes.size(); ++i)
                    pending.push_back({&nodes[i], reaches[i], batched[i]});
                river_terminal_payoffs(*game, player, pending);
                for (std::size_t i = 0; i < nodes.size(); ++i) {
                    std::vector<float> single(hands, 7.0f);
                    terminal_payoffs(*game, single, nodes[i], player, reaches[i]);
                    for (std::size_t h = 0; h < hands; ++h) {
                        // Bit patterns are compared, so even a different order of float additions
                        // fails the test.
                        ASSERT_EQ(std::bit_cast<std::uint32_t>(batched[i][h]),
                                  std::bit_cast<std::uint32_t>(single[h]))
                            << c.why << ": terminal " << i << ", player " << player << ", hand "
                            << h << ", path " << int(path);
                    }
                }
            }
        }
    }
    set_vector_path(saved);
}

TEST(TerminalPayoffs, RakeIsTheCapWhenSmallerOrWhenTheProductIsNotANumber) {
    struct Case {
        double rate, cap, pot, expected;
        const char* why;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // For example, 5% of 100 is 5, which a cap of 3 cuts to 3, while a cap of 10 leaves it at 5.
    const Case cases[] = {
        {0.05, 3.0, 100.0, 3.0, "cap below 5% of 100"},
        {0.05, 10.0, 100.0, 5.0, "5% below the cap"},
        {0.05, 0.0, 100.0, 0.0, "cap 0: no rake"},
        {0.0, 10.0, 100.0, 0.0, "rate 0"},
        {nan, 4.0, 100.0, 4.0, "NaN product gives the cap"},
        {0.0, 4.0, inf, 4.0, "0 x inf is NaN: the cap"},
    };
    for (const Case& c : cases) EXPECT_EQ(rake_of(c.rate, c.cap, c.pot), c.expected) << c.why;
}

TEST(TerminalPayoffs, ZeroOpponentReachLeavesEveryValueZero) {
    std::mt19937 rng(7);
    OracleSpot spot;
    spot.board = random_board(rng);
    spot.ranges = {random_range(rng, 0.1), random_range(rng, 0.1)};
    // Rake is set, so a rake term that is not weighted by reach would make some value nonzero.
    spot.rake_rate = 0.05;
    spot.rake_cap = 3.0;
    auto game = river_game(spot);
    std::vector<float> reach(game->private_hands[1].size(), 0.0f);
    for (Kind kind : {Kind::OopFolds, Kind::IpFolds, Kind::Showdown}) {
        // Results start at 9, so every entry must be written as 0.
        std::vector<float> result(game->private_hands[0].size(), 9.0f);
        terminal_payoffs(*game, result, terminal(kind, 10, spot.board), 0, reach);
        for (float v : result) EXPECT_EQ(v, 0.0f) << int(kind);
    }
}

// A player's tournament equity from the definition of the model, by finishing
// order: each player with chips finishes in `place` with probability
// proportional to its stack, and the others play on for the places below.
// Players without chips take the places below every player with chips,
// sharing their prizes equally. `prizes` descend; places past them pay 0.
double equity_by_finishing_order(std::vector<double> stacks, const std::vector<double>& prizes,
                                 std::size_t place, std::size_t player) {
    const auto prize = [&](std::size_t k) { return k < prizes.size() ? prizes[k] : 0.0; };
    double total = 0.0;
    std::size_t left = 0;
    for (double s : stacks) {
        if (s < 0.0) continue;  // placed above
        total += s;
        ++left;
    }
    // Only players without chips remain, and they split the prizes of places place to place+left-1
    // equally; a single such player at 0-based place 2 of prizes {50,30,20} gets 20.
    if (total == 0.0) {
        double shared = 0.0;
        for (std::size_t k = place; k < place + left; ++k) shared += prize(k);
        return shared / double(left);
    }
    double equity = 0.0;
    for (std::size_t j = 0; j < stacks.size(); ++j) {
        // Zero-chip players are never drawn while chips remain; they stay counted in left and
        // reach the shared case.
        if (stacks[j] <= 0.0) continue;
        const double first = stacks[j] / total;
        // A player drawn first takes this place's prize; otherwise the drawn player is removed and
        // the rest play on for the next place.
        if (j == player) {
            equity += first * prize(place);
            continue;
        }
        std::vector<double> rest = stacks;
        rest[j] = -1.0;  // placed: out of every later draw and share
        equity += first * equity_by_finishing_order(rest, prizes, place + 1, player);
    }
    return equity;
}

// Pot 101, OOP 300 behind shoves and IP calls: OOP loses the showdown and
// every chip, and is worth what its place pays, nothing more; IP has the
// whole pot and OOP's 300. Before the hand OOP holds 300 and 51 of the pot,
// IP its chips behind and 50.
TEST(TerminalPayoffs, IcmPlayerWhoLosesEveryChipIsOut) {
    struct Case {
        std::int32_t pot;
        std::vector<std::int32_t> payouts;
        std::vector<std::int32_t> others;
        double bust_prize;
        const char* why;
    };
    const Case cases[] = {
        {101, {50, 30, 20}, {800, 600}, 0.0, "four left, three paid: fourth pays nothing"},
        {101, {65, 35}, {800}, 0.0, "three left, two paid"},
        {101, {50, 30, 20}, {800}, 20.0, "three left, all paid: third place's prize"},
        {100, {50, 30, 20}, {800, 600}, 0.0, "an even pot"},
    };
    // OOP shoves all 300 it has behind, so after losing the showdown it holds 0.
    constexpr std::int32_t kOop = 300, kIp = 1000, kAllIn = 300;
    for (const Case& c : cases) {
        OracleSpot spot;
        spot.board = {0, 5, 10, 19, 50};                         // 2c 3d 4h 6s Ks
        spot.ranges[0].weights[card_pair_index(36, 33)] = 1.0f;  // Jc Td: king-jack-ten high
        spot.ranges[1].weights[card_pair_index(51, 43)] = 1.0f;  // As Qs: ace-king-queen high
        spot.pot = c.pot;
        spot.icm = true;
        spot.icm_payouts = {c.payouts, c.others, kOop, kIp};
        auto game = river_game(spot);
        const GameTreeNode showdown = terminal(Kind::Showdown, kAllIn, spot.board);
        std::array<double, 2> paid;
        for (int player = 0; player < 2; ++player) {
            // With one hand per side and full reach, result[0] is the single matchup's payoff
            // divided by the total combo weight, which the next line multiplies back out.
            std::vector<float> result(1), reach = {1.0f};
            terminal_payoffs(*game, result, showdown, player, reach);
            paid[player] = double(result[0]) * game->total_combo_weight;
        }

        std::vector<double> prizes(c.payouts.begin(), c.payouts.end());
        // Prizes are sorted in descending order, as equity_by_finishing_order expects.
        std::sort(prizes.begin(), prizes.end(), std::greater<>());
        std::vector<double> before(c.others.begin(), c.others.end());
        // With pot 101, OOP starts at 300+51 = 351 and IP at 1000+50 = 1050; afterwards OOP has 0
        // and IP has 1000+101+300 = 1401, the same total.
        before.push_back(kOop + (c.pot + 1) / 2);
        before.push_back(kIp + c.pot / 2);
        std::vector<double> after(c.others.begin(), c.others.end());
        after.push_back(0.0);
        after.push_back(kIp + c.pot + kAllIn);
        // OOP and IP follow the other players in both stack lists.
        const std::size_t oop = c.others.size(), ip = oop + 1;
        const auto gain = [&](std::size_t player) {
            return equity_by_finishing_order(after, prizes, 0, player) -
                   equity_by_finishing_order(before, prizes, 0, player);
        };
        EXPECT_NEAR(equity_by_finishing_order(after, prizes, 0, oop), c.bust_prize, 1e-12)
            << c.why;
        // The payoff is a gain over the root, so adding the game's stored OOP value must give the
        // bust prize; this holds only if icm_stack_values holds each player's equity before the
        // hand.
        EXPECT_NEAR(paid[kPlayerOop] + game->icm_stack_values[kPlayerOop], c.bust_prize, 1e-3)
            << c.why;
        // 1e-3 allows for the float result scaled back up by the combo weight.
        EXPECT_NEAR(paid[kPlayerOop], gain(oop), 1e-3) << c.why;
        EXPECT_NEAR(paid[kPlayerIp], gain(ip), 1e-3) << c.why;
    }
}

TEST(TerminalPayoffs, IcmValuesAreThoseOfEachGamesPayouts) {
    // Two games with the same stacks and different payouts, on one thread:
    // the second must not read the first game's values.
    std::mt19937 rng(11);
    OracleSpot spot;
    spot.board = random_board(rng);
    spot.ranges = {random_range(rng, 0.1), random_range(rng, 0.1)};
    spot.icm = true;
    // The second list differs in every place and pays nothing for third.
    for (auto payouts : {std::vector<std::int32_t>{50, 30, 20}, {80, 20, 0}}) {
        spot.icm_payouts = {payouts, {400, 250}, 300, 200};
        auto game = river_game(spot);
        auto reach = random_reach(rng, game->private_hands[1].size());
        std::vector<float> fast(game->private_hands[0].size());
        terminal_payoffs(*game, fast, terminal(Kind::IpFolds, 20, spot.board), 0, reach);
        auto want = oracle_payoffs(spot, *game, Kind::IpFolds, 20, 0, reach);
        for (std::size_t h = 0; h < fast.size(); ++h)
            ASSERT_NEAR(fast[h], want[h], 1e-6 * std::abs(want[h]) + 1e-12) << h;
    }
}

// ---------------------------------------------------------------------------
// Bunching: a hand-built game with three OOP hands and four IP hands.

TEST(TerminalPayoffsBunching, InnerProductsOfTheHandListsWithTheirOutcomes) {
    PostFlopGame game;
    game.tree_config.starting_pot = 100;
    game.tree_config.rake_rate = 0.05;
    game.tree_config.rake_cap = 2.0;
    game.bunching_dead_cards = 2;
    game.bunching_combo_total = 8.0;
    game.private_hands[0] = {{0, 1}, {2, 3}, {4, 5}};
    game.private_hands[1] = {{6, 7}, {8, 9}, {10, 11}, {12, 13}};
    // Offsets: OOP hand 0 has no list; hands 1 and 2 start at 1 and 5.
    game.bunching_values = {0.0f, 0.5f, 1.0f, 0.0f, 0.25f, 1.0f, 0.5f, 0.75f, 0.125f};
    Card turn = 20, river = 30;
    // The board pair indexes the per-board tables; only this entry is filled.
    int board = card_pair_index(turn, river);
    game.bunching_river_offsets[0].assign(kNumCardPairs, {});
    // Each OOP hand's list holds one entry per IP hand, four here, so hand 1 reads values 1 to 4
    // and hand 2 reads values 5 to 8.
    game.bunching_river_offsets[0][board] = {0, 1, 5};
    game.bunching_strengths.assign(kNumCardPairs, {});
    // Strengths per hand, OOP then IP; the larger strength wins, as the expected outcomes below
    // assume.
    game.bunching_strengths[board] = {std::vector<std::uint16_t>{9, 10, 20},
                                      std::vector<std::uint16_t>{5, 10, 15, 20}};
    std::vector<float> reach = {1.0f, 0.5f, 0.25f, 2.0f};

    GameTreeNode node;
    node.turn = turn;
    node.river = river;
    node.amount = 50;  // pot 200, rake 2 (capped), half 100
    // Each outcome is divided by bunching_combo_total, 8: a win is (100-2)/8, a loss -100/8, and a
    // tie costs half the rake, -1/8.
    const double win = 98.0 / 8, lose = -100.0 / 8, tie = -1.0 / 8;
    const std::vector<std::vector<float>> lists = {
        {}, {0.5f, 1.0f, 0.0f, 0.25f}, {1.0f, 0.5f, 0.75f, 0.125f}};
    const std::vector<std::uint16_t> mine = {9, 10, 20}, theirs = {5, 10, 15, 20};

    node.player = kPlayerTerminalFlag;
    std::vector<float> result(3, -1.0f);
    terminal_payoffs_bunching(game, result, node, 0, reach);
    EXPECT_EQ(result[0], 0.0f) << "offset 0: no list, whatever the reach";
    for (std::size_t i = 1; i < 3; ++i) {
        double want = 0.0;
        for (std::size_t j = 0; j < 4; ++j) {
            // Hand 1, with strength 10, wins, ties, loses and loses against 5, 10, 15, 20:
            // 98/8·1·0.5 − 1/8·0.5·1 − 100/8·0.25·0 − 100/8·2·0.25 = −0.1875.
            double outcome = theirs[j] < mine[i] ? win : theirs[j] > mine[i] ? lose : tie;
            want += outcome * reach[j] * lists[i][j];
        }
        EXPECT_NEAR(result[i], want, 1e-6 * std::abs(want)) << i;
    }

    // When IP folds, player 0 wins every pairing, so each list entry counts as a win weighted by
    // reach.
    node.player = kPlayerFoldFlag | kPlayerIp;
    terminal_payoffs_bunching(game, result, node, 0, reach);
    EXPECT_EQ(result[0], 0.0f);
    for (std::size_t i = 1; i < 3; ++i) {
        double want = 0.0;
        for (std::size_t j = 0; j < 4; ++j) want += win * reach[j] * lists[i][j];
        EXPECT_NEAR(result[i], want, 1e-6 * std::abs(want)) << i;
    }
}

}  // namespace
}  // namespace quillet
