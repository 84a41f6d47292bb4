// libFuzzer harness: the bet-size texts of a tree configuration, and the
// river tree built from them.
//
// The input is cut at its first two line ends into a bet text, a raise text
// and the rest, whose first bytes choose the stack (1 to 100 chips) and the
// all-in and merging thresholds. Texts that fail must say why in UTF-8; sizes
// that parse build a tree that is either refused or keeps the tree's
// invariants at every node, with as many nodes as counted before the build.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "quillet/src/action_tree.hpp"
#include "quillet/src/bet_size.hpp"
#include "src/base/utf8.hpp"
#include "tests/fuzz/fuzz_check.hpp"

namespace {

using quillet::Action;
using quillet::ActionKind;
using quillet::BettingNode;

std::string_view next_part(std::string_view& rest) {
    const size_t end = rest.find('\n');
    const std::string_view part = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    return part;
}

// The input's next byte, or 0 past its end.
unsigned next_byte(std::string_view& rest) {
    if (rest.empty()) return 0;
    const auto byte = static_cast<unsigned char>(rest.front());
    rest.remove_prefix(1);
    return byte;
}

// Every node below the root, walked with its own stack; returns the count.
size_t check_tree(const BettingNode& root, int32_t stack) {
    struct At {
        const BettingNode* node;
        int32_t depth;
    };
    std::vector<At> left = {{&root, 0}};
    size_t count = 0;
    while (!left.empty()) {
        const auto [node, depth] = left.back();
        left.pop_back();
        ++count;
        // A check, then bets and raises of at least a chip each, then the
        // action that ends the street.
        fuzz_check(depth <= stack + 2, "a line longer than the chips allow");
        fuzz_check(node->actions.size() == node->children.size(), "actions and children differ");
        if (node->is_terminal()) fuzz_check(node->actions.empty(), "a terminal node with actions");
        fuzz_check(!node->is_chance(), "a chance node in a river tree");
        for (size_t i = 1; i < node->actions.size(); ++i) {
            fuzz_check(node->actions[i - 1] < node->actions[i], "actions not sorted or repeated");
        }
        for (size_t i = 0; i < node->actions.size(); ++i) {
            const Action action = node->actions[i];
            if (action.has_amount()) {
                fuzz_check(action.amount() > 0 && action.amount() <= stack,
                           "a bet outside the stack");
            }
            if (action.kind() == ActionKind::AllIn) {
                for (const Action answer : node->children[i].actions) {
                    fuzz_check(answer.kind() == ActionKind::Fold || answer.kind() == ActionKind::Call,
                               "a player facing an all-in may only fold or call");
                }
            }
            left.push_back({&node->children[i], depth + 1});
        }
    }
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    const std::string_view bets = next_part(rest);
    const std::string_view raises = next_part(rest);
    auto sizes = quillet::parse_bet_raise_sizes(bets, raises);
    if (!sizes.ok()) {
        fuzz_check(varnel::is_utf8(sizes.error()), "a size error that is not UTF-8");
        return 0;
    }
    fuzz_check(quillet::parse_donk_sizes(bets).ok(), "bet sizes that parse fail as donk sizes");

    quillet::ActionTreeConfig config;
    config.initial_state = quillet::Street::River;
    config.starting_pot = 10;
    config.effective_stack = static_cast<int32_t>(next_byte(rest) % 100 + 1);
    config.river_bet_sizes = {*sizes, *sizes};
    config.add_allin_threshold = next_byte(rest) / 64.0;
    config.force_allin_threshold = next_byte(rest) / 256.0;
    config.merging_threshold = next_byte(rest) / 256.0;
    auto tree = quillet::ActionTree::create(config);
    if (tree.ok()) {
        fuzz_check(check_tree(tree->root(), config.effective_stack) == tree->node_count(),
                   "the node count is not the tree's");
        auto counted = quillet::ActionTree::nodes_to_build(config);
        fuzz_check(counted.ok() && *counted == tree->node_count(),
                   "the count before the build is not the build's");
    }
    return 0;
}
