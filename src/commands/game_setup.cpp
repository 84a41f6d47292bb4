#include "src/commands/game_setup.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include "quillet/src/decimal_text.hpp"
#include "src/commands/allocation_guard.hpp"
#include "src/commands/icm_report.hpp"
#include "src/commands/tree.hpp"

namespace varnel {

using quillet::ActionTree;
using quillet::PostFlopGame;
using quillet::Result;

namespace {

constexpr const char* kInvalidTerminal = "Invalid terminal is found in action tree";

// The largest pot and stacks the page's fields take, and the largest rake
// cap. The engine plays any size, but the page refuses a spot beyond them,
// and the command refuses at least what the page does.
constexpr std::int32_t kMaxPotOrStack = 15000;
constexpr double kMaxRakeCap = 3.0 * kMaxPotOrStack;

std::string at_most(const char* what, std::int64_t limit) {
    return std::string(what) + " must not exceed " + std::to_string(limit) + ": ";
}

Result<void> check_stakes(const GameInitArgs& args) {
    if (args.tree.starting_pot > kMaxPotOrStack) {
        return quillet::fail(at_most("Starting pot", kMaxPotOrStack) +
                             std::to_string(args.tree.starting_pot));
    }
    if (args.tree.effective_stack > kMaxPotOrStack) {
        return quillet::fail(at_most("Effective stack", kMaxPotOrStack) +
                             std::to_string(args.tree.effective_stack));
    }
    if (args.rake_cap > kMaxRakeCap) {
        return quillet::fail(at_most("Rake cap", static_cast<std::int64_t>(kMaxRakeCap)) +
                             quillet::decimal_text(args.rake_cap));
    }
    return {};
}

// A tournament needs chips in every stack and something to play for: a
// player without chips is out, and when every player left is sure of the same
// prize every spot is worth 0 to both, and the solve would report an
// equilibrium at once. Its players are counted too: beyond the limit their
// equities take too long to value the game's terminals. The hand is played
// out of both players' tournament stacks, so it can cost neither more than it
// holds: a larger effective stack would leave a stack below 0.
Result<void> check_icm_inputs(const TreeFields& fields) {
    if (!fields.using_icm) return {};
    const std::pair<const char*, std::int32_t> own[] = {{"OOP ICM stack", fields.oop_stack_icm},
                                                        {"IP ICM stack", fields.ip_stack_icm}};
    for (const auto& [name, stack] : own) {
        if (stack <= 0) {
            return quillet::fail(std::string(name) + " must be positive: " + std::to_string(stack));
        }
        if (stack > kMaxPotOrStack) {
            return quillet::fail(at_most(name, kMaxPotOrStack) + std::to_string(stack));
        }
    }
    for (std::size_t i = 0; i < fields.stacks_icm.size(); ++i) {
        const std::int32_t stack = fields.stacks_icm[i];
        const std::string which = "stack " + std::to_string(i + 1) + " is " + std::to_string(stack);
        if (stack <= 0) return quillet::fail("Other players' stacks must be positive: " + which);
        if (stack > kMaxPotOrStack) {
            return quillet::fail(at_most("Other players' stacks", kMaxPotOrStack) + which);
        }
    }
    const std::size_t players = fields.stacks_icm.size() + 2;  // the spot's two as well
    if (auto count = quillet::check_icm_player_count(players); !count) return count;
    std::int64_t paid = 0;
    for (std::size_t i = 0; i < fields.payouts_icm.size(); ++i) {
        const std::int32_t payout = fields.payouts_icm[i];
        if (payout < 0) {
            return quillet::fail("Payouts must not be negative: payout " + std::to_string(i + 1) +
                                 " is " + std::to_string(payout));
        }
        paid += payout;
    }
    if (paid <= 0) return quillet::fail("Payouts must total more than 0");
    constexpr std::int64_t kMaxTotal = std::numeric_limits<std::int32_t>::max();
    if (paid > kMaxTotal) {
        return quillet::fail(at_most("Payouts' total", kMaxTotal) + std::to_string(paid));
    }
    if (quillet::icm_contested_prizes(fields.payouts_icm, players) == 0) {
        return quillet::fail("No prize money is contested: every remaining player is paid the same");
    }
    const std::int32_t smaller = std::min(fields.oop_stack_icm, fields.ip_stack_icm);
    if (fields.effective_stack > smaller) {
        return quillet::fail("Effective stack must not exceed the smaller ICM stack (" +
                             std::to_string(smaller) +
                             "): " + std::to_string(fields.effective_stack));
    }
    return {};
}

// The tree with its line edits, built without touching the game.
Result<ActionTree> build_tree(const GameInitArgs& args, quillet::Street initial_street) {
    auto config = tree_config(args.tree, initial_street);
    if (!config) return quillet::fail(config.error());
    config->rake_rate = args.rake_rate;
    config->rake_cap = args.rake_cap;
    auto tree = ActionTree::create(*config);
    if (!tree) return quillet::fail(tree.error());
    if (auto lines = apply_line_lists(*tree, args.tree, EmptyLastPiece::kRefused); !lines) {
        return quillet::fail(lines.error());
    }
    return tree;
}

Result<void> set_up_game(Managed<RangeManager>& ranges, Managed<PostFlopGame>& game,
                         const GameInitArgs& args) {
    // The board decides the street the tree starts on.
    if (args.board.size() < 3 || args.board.size() > 5) return quillet::fail(kInvalidBoardLength);
    const quillet::Street street = quillet::board_street(static_cast<int>(args.board.size()));

    // The ranges stay locked until the game is built from them.
    auto range_lock = ranges.lock();
    quillet::CardConfig cards;
    cards.range = {range_lock->ranges[0], range_lock->ranges[1]};
    cards.flop = {args.board[0], args.board[1], args.board[2]};
    if (args.board.size() >= 4) cards.turn = args.board[3];
    if (args.board.size() == 5) cards.river = args.board[4];

    // The ICM inputs, then the tree; a failure keeps the old game.
    print_icm_inputs(args.tree);
    if (auto stakes = check_stakes(args); !stakes) return stakes;
    if (auto icm = check_icm_inputs(args.tree); !icm) return icm;
    auto tree = build_tree(args, street);
    if (!tree) return quillet::fail(tree.error());

    // From here on a failure leaves no game at all: the old one goes
    // now, its storage with it, and whatever a failed set-up built goes too.
    auto game_lock = game.lock();
    const auto drop_game = [&] {
        *game_lock = PostFlopGame();
        game_lock->state = quillet::GameState::Unfinished;
    };
    drop_game();
    // Every line of the tree ends where a game can end.
    if (!tree->invalid_terminal_lines().empty()) return quillet::fail(kInvalidTerminal);
    // The game from the cards and the tree, and its ICM values.
    if (auto set_up = game_lock->set_up(cards, *tree); !set_up) {
        drop_game();
        return set_up;
    }
    if (game_lock->icm_enabled) print_icm_values(*game_lock);
    return {};
}

}  // namespace

Result<std::optional<std::string>> game_init(Managed<RangeManager>& ranges,
                                             Managed<PostFlopGame>& game, GameInitArgs args) {
    Result<void> done = guard_allocation([&] { return set_up_game(ranges, game, args); });
    if (!done) return std::optional<std::string>(done.error());
    return std::optional<std::string>();
}

}  // namespace varnel
