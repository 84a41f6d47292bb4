#pragma once
// The game's navigation and query commands: the players' hands, the memory
// the game needs, moving the interpreter along a history, and what the
// actions, cards and bets are at a node.
//
// Each locks the game for its whole body and answers "Game is not
// successfully initialized" for a game that is not set up, except where a
// command says otherwise. Only `game_apply_history` moves the interpreter for
// good; the queries that take an `append` line play it from the current node,
// read, and replay the kept history from the root, so the game stands where it
// stood, its cached values recomputed there, whether the line could be played
// or not. Indices are action positions at a player node and card bytes at a
// chance node (all ones: the lowest card that can come).
//
// Cost: the interpreter's moves, each linear in the players' hands; a query
// with an `append` line replays the whole kept history once.

#include <cstdint>
#include <string>
#include <vector>

#include "src/dispatch/command_args.hpp"
#include "src/state/app_state.hpp"

namespace varnel {

// What the page sees at a node. A node where a player is all-in offers
// nothing to decide, so it reads as terminal though it may still deal cards.
enum class NodeKind { kTerminal, kChance, kPlayer };
NodeKind node_kind(const quillet::PostFlopGame& game, const quillet::GameTreeNode& node);

// Plays `line` from the current node, answers `read` there, then puts the
// interpreter back where it stood; a refused index answers its text after the
// same restoration. Needs a set-up game.
template <class Read>
auto read_after_line(quillet::PostFlopGame& game, const std::vector<uint64_t>& line, Read&& read)
    -> decltype(read());

// "terminal", "chance", or one action label per action of the current node.
quillet::Result<std::vector<std::string>> list_game_actions(const quillet::PostFlopGame& game);

// Each player's private hands as first card + 256 x second card, OOP first.
quillet::Result<std::vector<std::vector<uint16_t>>> game_private_cards(
    Managed<quillet::PostFlopGame>& game);
// [bytes with 32-bit values, bytes with 16-bit values].
quillet::Result<std::vector<uint64_t>> game_memory_usage(Managed<quillet::PostFlopGame>& game);
// From the root; a refused index leaves the game where the indices before it led.
quillet::Result<void> game_apply_history(Managed<quillet::PostFlopGame>& game,
                                         std::vector<uint64_t> history);
// [OOP, IP] chips put in; with an empty `append` the current totals, which any
// game answers ([0, 0] before a set-up).
quillet::Result<std::vector<int32_t>> game_total_bet_amount(Managed<quillet::PostFlopGame>& game,
                                                            AppendIndices append);
quillet::Result<std::vector<std::string>> game_actions_after(Managed<quillet::PostFlopGame>& game,
                                                             AppendIndices append);
// Bit c set when card c can come at the current node; 0 away from a chance node.
quillet::Result<uint64_t> game_possible_cards(Managed<quillet::PostFlopGame>& game);

// ---------------------------------------------------------------------------

namespace detail {
// Returns the interpreter to the root and replays `history`, which led to a
// node before: failing to get back is a broken invariant.
void restore_history(quillet::PostFlopGame& game, const std::vector<uint64_t>& history);
}  // namespace detail

template <class Read>
auto read_after_line(quillet::PostFlopGame& game, const std::vector<uint64_t>& line, Read&& read)
    -> decltype(read()) {
    if (!game.is_set_up()) return quillet::fail(quillet::kGameNotInitialized);
    const std::vector<uint64_t> kept = game.action_history;
    for (uint64_t index : line) {
        if (auto played = game.play_action(index); !played) {
            detail::restore_history(game, kept);
            return quillet::fail(played.error());
        }
    }
    auto answer = read();
    detail::restore_history(game, kept);
    return answer;
}

}  // namespace varnel
