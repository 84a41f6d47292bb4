#include "src/commands/game_setup.hpp"

#include "src/commands/allocation_guard.hpp"
#include "src/commands/icm_report.hpp"
#include "src/commands/tree.hpp"

namespace varnel {

using quillet::ActionTree;
using quillet::PostFlopGame;
using quillet::Result;

namespace {

constexpr const char* kInvalidTerminal = "Invalid terminal is found in action tree";

// A tournament needs chips in every stack and something to play for: a
// player without chips is out, and when every player left is sure of the same
// prize every spot is worth 0 to both, and the solve would report an
// equilibrium at once. Its players are counted too: beyond the limit their
// equities take too long to value the game's terminals.
Result<void> check_icm_inputs(const TreeFields& fields) {
    if (!fields.using_icm) return {};
    for (std::size_t i = 0; i < fields.stacks_icm.size(); ++i) {
        if (fields.stacks_icm[i] <= 0) {
            return quillet::fail("Other players' stacks must be positive: stack " +
                                 std::to_string(i + 1) + " is " +
                                 std::to_string(fields.stacks_icm[i]));
        }
    }
    const std::size_t players = fields.stacks_icm.size() + 2;  // the spot's two as well
    if (auto count = quillet::check_icm_player_count(players); !count) return count;
    std::int64_t paid = 0;
    for (std::int32_t payout : fields.payouts_icm) paid += payout;
    if (paid <= 0) return quillet::fail("Payouts must total more than 0");
    if (quillet::icm_contested_prizes(fields.payouts_icm, players) == 0) {
        return quillet::fail("No prize money is contested: every remaining player is paid the same");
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
