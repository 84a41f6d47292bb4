#include "quillet/src/action_tree.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>

#include "quillet/src/decimal_text.hpp"
#include "quillet/src/invariant.hpp"

namespace quillet {

namespace {

// Merging compares ratios with a hair of slack so that sizes meant to be equal
// in exact arithmetic are not dropped by rounding.
constexpr double kMergeTolerance = 0.999999999999;

// Every amount is worked out in 64 bits and clamped to [minimum, all-in] before
// it becomes a 32-bit street amount: sizes such as «1e50%» or «2147483647c»
// over a large pot go far beyond 32 bits. Rounded values saturate here, well
// inside the range where the sums below cannot overflow.
constexpr std::int64_t kSaturated = std::int64_t{1} << 62;

// The integer nearest to x, halves away from zero, saturated.
std::int64_t nearest(double x) {
    if (!(x < 0x1p62)) return kSaturated;  // NaN saturates too
    if (x <= -0x1p62) return -kSaturated;
    return std::llround(x);
}

// What bounds the amounts at a decision node.
struct NodeLimits {
    std::int64_t last_bet;        // H: street amount of the last bet, 0 when none
    std::int64_t to_call;         // chips the player needs to match
    std::int64_t min_amount;      // L: the last raise size again, within [1, I]
    std::int64_t all_in;          // I: everything the opponent can still match
    std::int64_t pot_after_call;  // O
};

NodeLimits node_limits(const ActionTreeConfig& config, const BettingNode& node,
                       const TreeBuildState& state) {
    const int p = node.acting_player();
    const int q = 1 - p;
    NodeLimits limits;
    limits.last_bet = state.last_bet;
    limits.to_call = std::int64_t{state.stack[p]} - state.stack[q];
    limits.all_in = std::int64_t{state.stack[q]} + state.last_bet;
    if (limits.all_in < 1) broken_invariant("action tree: a decision where nobody has chips left");
    limits.min_amount =
        std::min(std::max<std::int64_t>(limits.last_bet + limits.to_call, 1), limits.all_in);
    limits.pot_after_call =
        std::int64_t{config.starting_pot} + 2 * (std::int64_t{node.amount} + limits.to_call);
    return limits;
}

const StreetBetSizes& player_sizes(const ActionTreeConfig& config, Street street, int player) {
    switch (street) {
        case Street::Flop:
            return config.flop_bet_sizes[player];
        case Street::Turn:
            return config.turn_bet_sizes[player];
        case Street::River:
            return config.river_bet_sizes[player];
    }
    broken_invariant("action tree: street outside the enum");
}

const std::optional<std::vector<BetSizeSpec>>& donk_sizes(const ActionTreeConfig& config,
                                                          Street street) {
    static const std::optional<std::vector<BetSizeSpec>> kNone;
    switch (street) {
        case Street::Flop:
            return kNone;
        case Street::Turn:
            return config.turn_donk_sizes;
        case Street::River:
            return config.river_donk_sizes;
    }
    broken_invariant("action tree: street outside the enum");
}

// A bet, raise or all-in before its amount is clamped.
struct Candidate {
    ActionKind kind;
    std::int64_t amount;
};

// The street amount of one size, or nothing when the size's raise cap is
// already reached. Bets see H = 0, so one formula serves bets and raises.
std::optional<Candidate> size_candidate(const BetSizeSpec& size, bool raise,
                                        const NodeLimits& limits, const TreeBuildState& state,
                                        int opponent, Street street) {
    const ActionKind kind = raise ? ActionKind::Raise : ActionKind::Bet;
    const std::int64_t h = limits.last_bet;
    const double pot = double(limits.pot_after_call);
    switch (size.kind) {
        case BetSizeKind::PotFraction:
            return Candidate{kind, h + nearest(size.ratio * pot)};
        case BetSizeKind::PrevBetRelative:
            if (!raise) broken_invariant("action tree: a raise-only size in a bet list");
            return Candidate{kind, nearest(size.ratio * double(h))};
        case BetSizeKind::Additive:
            if (raise && size.raise_cap != 0 && size.raise_cap < state.num_bets)
                return std::nullopt;
            return Candidate{kind, h + size.chips};
        case BetSizeKind::GeometricStreets: {
            const int streets_left = 3 - int(street);
            const int streets = size.streets != 0 ? size.streets : streets_left;
            const int k = raise ? std::max(streets + 1 - state.num_bets, 1) : streets;
            const double base = 2.0 * double(state.stack[opponent]) / pot + 1.0;
            const double ratio = std::min((std::pow(base, 1.0 / k) - 1.0) / 2.0, size.ratio);
            return Candidate{kind, h + nearest(ratio * pot)};
        }
        case BetSizeKind::AllIn:
            return Candidate{ActionKind::AllIn, limits.all_in};
    }
    broken_invariant("action tree: bet size kind outside the enum");
}

Action make_action(ActionKind kind, std::int32_t amount) {
    switch (kind) {
        case ActionKind::Bet:
            return Action::bet(amount);
        case ActionKind::Raise:
            return Action::raise(amount);
        case ActionKind::AllIn:
            return Action::all_in(amount);
        default:
            broken_invariant("action tree: a candidate that is not a bet");
    }
}

// The actions of a decision node: candidates from the sizes, clamped, sorted
// and merged.
std::vector<Action> decision_actions(const ActionTreeConfig& config, const BettingNode& node,
                                     const TreeBuildState& state, const NodeLimits& limits) {
    const int p = node.acting_player();
    const int q = 1 - p;
    const Street street = node.board_state;
    const double pot = double(limits.pot_after_call);
    const std::int64_t h = limits.last_bet;

    // The candidates from the sizes. A bet sees a last bet `h` of 0, so one
    // all-in test serves bets and raises.
    std::vector<Action> actions;
    const std::vector<BetSizeSpec>* sizes = nullptr;
    const bool facing_bet = state.prev_action.has_amount();
    if (facing_bet) {
        actions.push_back(Action::fold());
        actions.push_back(Action::call());
        if (!state.all_in) sizes = &player_sizes(config, street, p).raise;
    } else {
        actions.push_back(Action::check());
        const auto& donk = donk_sizes(config, street);
        const bool donk_case =
            state.prev_action.kind() == ActionKind::Chance && state.oop_called && donk;
        sizes = donk_case ? &*donk : &player_sizes(config, street, p).bet;
    }
    std::vector<Candidate> bets;
    if (sizes) {
        for (const auto& size : *sizes)
            if (auto c = size_candidate(size, facing_bet, limits, state, q, street))
                bets.push_back(*c);
        if (h + nearest(config.add_allin_threshold * pot) >= limits.all_in)
            bets.push_back({ActionKind::AllIn, limits.all_in});
    }

    // Clamp each candidate to [limits.min_amount, limits.all_in]; a bet that
    // leaves too little behind becomes all-in.
    for (auto [kind, amount] : bets) {
        if (kind != ActionKind::AllIn) {
            amount = std::clamp(amount, limits.min_amount, limits.all_in);
            const double pot_after = double(limits.pot_after_call + 2 * (amount - h));
            if (amount + nearest(config.force_allin_threshold * pot_after) >= limits.all_in)
                kind = ActionKind::AllIn;
        }
        if (kind == ActionKind::AllIn) amount = limits.all_in;
        actions.push_back(make_action(kind, static_cast<std::int32_t>(amount)));
    }

    // Sort and drop duplicate amounts.
    std::sort(actions.begin(), actions.end());
    actions.erase(std::unique(actions.begin(), actions.end()), actions.end());

    // Merge close sizes, from the largest down. The largest is always kept:
    // comparing it with the largest 32-bit amount instead would drop it under a
    // huge threshold or with a stack near 2^31, leaving no bet at all. The
    // order of operations is part of the result, so kept sizes do not move
    // with compiler or platform.
    const double m = config.merging_threshold;
    const double hd = double(h);
    std::optional<double> kept;
    std::vector<Action> merged;
    merged.reserve(actions.size());
    for (auto it = actions.rbegin(); it != actions.rend(); ++it) {
        if (!it->has_amount()) {
            merged.push_back(*it);
            continue;
        }
        const double x = double(it->amount());
        if (!kept || ((*kept - hd) / pot - m) / (1.0 + m) * kMergeTolerance > (x - hd) / pot) {
            merged.push_back(*it);
            kept = x;
        }
    }
    std::reverse(merged.begin(), merged.end());
    return merged;
}

// A new child of a decision node, without its subtree.
BettingNode make_child(const BettingNode& node, Action action, std::int64_t to_call) {
    const int p = node.acting_player();
    BettingNode child;
    child.board_state = node.board_state;
    child.amount = node.amount;
    auto close_street = [&] {
        child.player = node.board_state == Street::River ? kPlayerTerminalFlag
                                                         : std::uint8_t(kPlayerChanceFlag | p);
    };
    switch (action.kind()) {
        case ActionKind::Fold:
            child.player = std::uint8_t(kPlayerFoldFlag | p);
            break;
        case ActionKind::Check:
            if (p == kPlayerOop)
                child.player = kPlayerIp;
            else
                close_street();
            break;
        case ActionKind::Call:
            child.amount = static_cast<std::int32_t>(node.amount + to_call);
            close_street();
            break;
        case ActionKind::Bet:
        case ActionKind::Raise:
        case ActionKind::AllIn:
            child.amount = static_cast<std::int32_t>(node.amount + to_call);
            child.player = std::uint8_t(1 - p);
            break;
        default:
            broken_invariant("action tree: None or Chance at a decision node");
    }
    return child;
}

Street next_street(Street street) {
    if (street == Street::River) broken_invariant("action tree: a street after the river");
    return Street(int(street) + 1);
}

// The one child of a chance node, standing for every card. After an all-in
// nobody acts again: the turn deal leads straight to the river deal, that one
// to showdown.
BettingNode chance_child(const BettingNode& node, const TreeBuildState& state) {
    BettingNode child;
    child.board_state = next_street(node.board_state);
    child.amount = node.amount;
    if (!state.all_in)
        child.player = kPlayerOop;
    else if (child.board_state == Street::Turn)
        child.player = kPlayerChanceFlag | kPlayerNobody;
    else
        child.player = kPlayerTerminalFlag;
    return child;
}

// Everything the build of a subtree reads: its root's own fields and the state
// the builder carries there. Equal keys give equal subtrees.
struct SubtreeKey {
    std::int32_t amount;
    std::uint8_t player;
    Street street;
    TreeBuildState state;

    bool operator==(const SubtreeKey&) const = default;
};

struct SubtreeKeyHash {
    std::size_t operator()(const SubtreeKey& key) const {
        std::uint64_t h = 0;
        auto mix = [&h](std::uint64_t value) {
            h = (h ^ value) * 0x9e3779b97f4a7c15ull;
            h ^= h >> 29;
        };
        const TreeBuildState& s = key.state;
        mix(std::uint32_t(key.amount));
        mix(key.player | std::uint64_t(key.street) << 8 | std::uint64_t(s.all_in) << 16 |
            std::uint64_t(s.oop_called) << 17 | std::uint64_t(s.prev_action.kind()) << 24);
        mix(std::uint32_t(s.stack[0]) | std::uint64_t(std::uint32_t(s.stack[1])) << 32);
        mix(std::uint32_t(s.last_bet) | std::uint64_t(std::uint32_t(s.num_bets)) << 32);
        mix(std::uint32_t(s.prev_action.amount()));
        return h;
    }
};

TreeBuildState root_state(const ActionTreeConfig& config) {
    TreeBuildState state;
    state.stack = {config.effective_stack, config.effective_stack};
    return state;
}

Result<void> validate(const ActionTreeConfig& config) {
    if (config.starting_pot <= 0)
        return fail("Starting pot must be positive: " + std::to_string(config.starting_pot));
    if (config.effective_stack <= 0)
        return fail("Effective stack must be positive: " + std::to_string(config.effective_stack));
    if (config.rake_rate < 0.0)
        return fail("Rake rate must be non-negative: " + decimal_text(config.rake_rate));
    if (config.rake_rate > 1.0)
        return fail("Rake rate must be less than or equal to 1.0: " +
                    decimal_text(config.rake_rate));
    if (config.rake_cap < 0.0)
        return fail("Rake cap must be non-negative: " + decimal_text(config.rake_cap));
    // ICM pays a fold in tournament equity, while a raked showdown could only
    // pay chips: one game would mix the two units.
    if (config.using_icm && config.rake_rate > 0.0 && config.rake_cap > 0.0)
        return fail("Rake cannot be used with ICM: rake rate " + decimal_text(config.rake_rate) +
                    ", rake cap " + decimal_text(config.rake_cap));
    if (config.add_allin_threshold < 0.0)
        return fail("Add all-in threshold must be non-negative: " +
                    decimal_text(config.add_allin_threshold));
    if (config.force_allin_threshold < 0.0)
        return fail("Force all-in threshold must be non-negative: " +
                    decimal_text(config.force_allin_threshold));
    if (config.merging_threshold < 0.0)
        return fail("Merging threshold must be non-negative: " +
                    decimal_text(config.merging_threshold));
    return {};
}

bool starts_with(const Line& line, const Line& prefix) {
    return line.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), line.begin());
}

const BettingNode& past_chance(const BettingNode& node) {
    const BettingNode* at = &node;
    while (at->is_chance()) at = &at->children[0];
    return *at;
}

std::size_t subtree_size(const BettingNode& node) {
    std::size_t size = 0;
    std::vector<const BettingNode*> left = {&node};
    while (!left.empty()) {
        const BettingNode* at = left.back();
        left.pop_back();
        ++size;
        for (const BettingNode& child : at->children) left.push_back(&child);
    }
    return size;
}

// Depth first, in action order; `line` holds the actions to the node on top.
void collect_invalid_terminals(const BettingNode& root, std::vector<Line>& out) {
    struct Open {
        const BettingNode* node;  // past its chance nodes
        std::size_t next = 0;     // the next action to follow
    };
    Line line;
    std::vector<Open> open;
    auto enter = [&](const BettingNode& node) {
        const BettingNode& at = past_chance(node);
        if (at.is_terminal()) return false;
        if (at.actions.empty()) out.push_back(line);
        open.push_back({&at});
        return true;
    };
    enter(root);
    while (!open.empty()) {
        Open& top = open.back();
        if (top.next == top.node->actions.size()) {
            open.pop_back();
            if (!line.empty()) line.pop_back();
            continue;
        }
        const std::size_t i = top.next++;
        line.push_back(top.node->actions[i]);
        if (!enter(top.node->children[i])) line.pop_back();
    }
}

}  // namespace

TreeBuildState next_build_state(const TreeBuildState& state, int player, Action action) {
    const int opponent = 1 - player;
    TreeBuildState next = state;
    next.prev_action = action;
    switch (action.kind()) {
        case ActionKind::Call:
            next.stack[player] = state.stack[opponent];
            next.num_bets = 0;
            next.last_bet = 0;
            next.oop_called = player == kPlayerOop;
            break;
        case ActionKind::Check:
            next.oop_called = false;
            break;
        case ActionKind::Bet:
        case ActionKind::Raise:
        case ActionKind::AllIn:
            next.stack[player] = static_cast<std::int32_t>(std::int64_t{state.stack[opponent]} +
                                                           state.last_bet - action.amount());
            next.num_bets = state.num_bets + 1;
            next.last_bet = action.amount();
            next.all_in = action.kind() == ActionKind::AllIn;
            break;
        default:
            break;
    }
    return next;
}

ActionSearch find_action(const std::vector<Action>& actions, Action action) {
    auto it = std::lower_bound(actions.begin(), actions.end(), action);
    return {std::size_t(it - actions.begin()), it != actions.end() && *it == action};
}

ActionTree::ActionTree(const ActionTreeConfig& config) : config_(config) {
    root_.board_state = config.initial_state;
}

Result<ActionTree> ActionTree::create(const ActionTreeConfig& config) {
    // Counted first, so that a tree over the limits is refused before any of
    // it is built.
    if (auto nodes = nodes_to_build(config); !nodes) return fail(nodes.error());
    ActionTree tree(config);
    BuildBudget budget;
    if (!build_subtree(tree.config_, tree.root_, root_state(config), budget, 0))
        return too_large_error(kMaxBuildNodes);
    tree.node_count_ = kMaxBuildNodes - budget.nodes_left;
    return tree;
}

Result<std::size_t> ActionTree::nodes_to_build(const ActionTreeConfig& config, std::size_t limit) {
    if (auto valid = validate(config); !valid) return fail(valid.error());
    BettingNode root;
    root.board_state = config.initial_state;
    auto nodes = count_subtree(config, root, root_state(config), 0, limit);
    if (!nodes) return too_large_error(limit);
    return *nodes;
}

Error ActionTree::too_large_error(std::size_t limit) {
    return fail("Action tree is too large: more than " + std::to_string(limit) +
                " nodes or lines longer than " + std::to_string(kMaxLineDepth) + " actions");
}

bool ActionTree::build_subtree(const ActionTreeConfig& config, BettingNode& root,
                               const TreeBuildState& root_state, BuildBudget& budget,
                               int root_depth) {
    // Depth first with a stack of its own, in the order a recursion would take:
    // a line may be as long as kMaxLineDepth, far deeper than a thread's stack
    // could follow when every level is a call frame.
    struct Open {
        BettingNode* node;
        TreeBuildState state;
        int depth;
        std::int64_t to_call;   // chips the player to act must add to call
        std::size_t next = 0;   // the next action whose child is built
    };
    std::vector<Open> open;

    // Counts the node against the budget and gives it its actions; a node with
    // children to build stays open.
    auto enter = [&](BettingNode& node, const TreeBuildState& state, int depth) {
        if (budget.nodes_left == 0 || depth > kMaxLineDepth) return false;
        --budget.nodes_left;
        if (node.is_terminal()) return true;
        if (node.is_chance()) {
            node.actions = {Action::chance(0)};
            node.children = {chance_child(node, state)};
            open.push_back({&node, state, depth, 0});
            return true;
        }
        const NodeLimits limits = node_limits(config, node, state);
        node.actions = decision_actions(config, node, state, limits);
        node.actions.shrink_to_fit();
        // Reserved whole, so that the open nodes below keep their addresses.
        node.children.reserve(node.actions.size());
        open.push_back({&node, state, depth, limits.to_call});
        return true;
    };

    if (!enter(root, root_state, root_depth)) return false;
    while (!open.empty()) {
        Open& at = open.back();
        BettingNode& node = *at.node;
        if (at.next == node.actions.size()) {
            open.pop_back();
            continue;
        }
        const Action action = node.actions[at.next++];
        if (!node.is_chance()) node.children.push_back(make_child(node, action, at.to_call));
        const TreeBuildState state = next_build_state(at.state, node.acting_player(), action);
        if (!enter(node.children.back(), state, at.depth + 1)) return false;
    }
    return true;
}

std::optional<std::size_t> ActionTree::count_subtree(const ActionTreeConfig& config,
                                                     const BettingNode& root,
                                                     const TreeBuildState& root_state,
                                                     int root_depth, std::size_t limit) {
    // The build's walk, in the same order, but a subtree met before is added
    // whole from `counted` instead of being walked again.
    struct Size {
        std::size_t nodes;
        int height;  // levels below its root
    };
    struct Open {
        BettingNode node;  // its actions, never its children
        TreeBuildState state;
        int depth;
        std::int64_t to_call;
        std::size_t next = 0;
        Size size{1, 0};  // itself and its children counted so far
    };
    std::unordered_map<SubtreeKey, Size, SubtreeKeyHash> counted;
    std::vector<Open> open;
    // Nodes met so far, each open node and every subtree counted below them:
    // never more than the whole subtree holds, so it may end the walk early.
    std::size_t seen = 0;

    auto add_to_parent = [&](Size below) {
        if (open.empty()) return;
        Size& parent = open.back().size;
        parent.nodes += below.nodes;
        parent.height = std::max(parent.height, below.height + 1);
    };
    // Counts a node `depth` levels below the tree's root; false once the
    // subtree is known to break a limit.
    auto meet = [&](BettingNode node, const TreeBuildState& state, int depth) {
        if (node.is_terminal()) {
            ++seen;
            add_to_parent({1, 0});
            return seen <= limit && depth <= kMaxLineDepth;
        }
        const SubtreeKey key{node.amount, node.player, node.board_state, state};
        if (auto found = counted.find(key); found != counted.end()) {
            seen += found->second.nodes;
            add_to_parent(found->second);
            return seen <= limit && depth + found->second.height <= kMaxLineDepth;
        }
        ++seen;
        if (seen > limit || depth > kMaxLineDepth) return false;
        std::int64_t to_call = 0;
        if (node.is_chance()) {
            node.actions = {Action::chance(0)};
        } else {
            const NodeLimits limits = node_limits(config, node, state);
            node.actions = decision_actions(config, node, state, limits);
            to_call = limits.to_call;
        }
        open.push_back({std::move(node), state, depth, to_call});
        return true;
    };

    if (!meet(root, root_state, root_depth)) return std::nullopt;
    while (!open.empty()) {
        Open& at = open.back();
        if (at.next == at.node.actions.size()) {
            const Size size = at.size;
            counted.emplace(
                SubtreeKey{at.node.amount, at.node.player, at.node.board_state, at.state}, size);
            open.pop_back();
            add_to_parent(size);
            continue;
        }
        const Action action = at.node.actions[at.next++];
        BettingNode child = at.node.is_chance() ? chance_child(at.node, at.state)
                                                : make_child(at.node, action, at.to_call);
        const TreeBuildState state = next_build_state(at.state, at.node.acting_player(), action);
        if (!meet(std::move(child), state, at.depth + 1)) return std::nullopt;
    }
    return seen;
}

Result<ActionTree::LinePosition> ActionTree::walk_line(std::span<const Action> prefix) {
    LinePosition at{&root_, {}, 0};
    at.state.stack = {config_.effective_stack, config_.effective_stack};
    for (std::size_t i = 0;; ++i) {
        while (at.node->is_chance()) {
            at.state = next_build_state(at.state, at.node->acting_player(), Action::chance(0));
            at.node = &at.node->children[0];
            ++at.depth;
        }
        if (at.node->is_terminal()) return fail("Unexpected terminal node");
        if (i == prefix.size()) return at;
        auto found = find_action(at.node->actions, prefix[i]);
        if (!found.found) return fail("Action does not exist: " + to_string(prefix[i]));
        at.state = next_build_state(at.state, at.node->acting_player(), prefix[i]);
        at.node = &at.node->children[found.index];
        ++at.depth;
    }
}

Result<void> ActionTree::insert_action(const ActionTreeConfig& config, const LinePosition& at,
                                       Action action, bool skip_amount_checks,
                                       BuildBudget& budget) {
    BettingNode& node = *at.node;
    const TreeBuildState& state = at.state;
    const auto found = find_action(node.actions, action);
    if (found.found) return fail("Action already exists: " + to_string(action));
    if (state.all_in && action.has_amount())
        return fail("Bet action after all-in: " + to_string(action));
    if (action.kind() == ActionKind::None || action.kind() == ActionKind::Chance) broken_invariant("action tree: None or Chance added as a line");

    const NodeLimits limits = node_limits(config, node, state);
    if (!skip_amount_checks) {
        const ActionKind prev = state.prev_action.kind();
        const std::int64_t amount = action.amount();
        const bool in_range = limits.min_amount <= amount && amount < limits.all_in;
        switch (action.kind()) {
            case ActionKind::AllIn:
                if (amount != limits.all_in)
                    return fail("Invalid all-in amount: " + std::to_string(amount) +
                                " (expected: " + std::to_string(limits.all_in) + ")");
                break;
            case ActionKind::Bet:
            case ActionKind::Raise: {
                const bool after_bet = prev == ActionKind::Bet || prev == ActionKind::Raise;
                const bool opening = prev == ActionKind::None || prev == ActionKind::Check ||
                                     prev == ActionKind::Chance;
                const bool valid =
                    in_range && (action.kind() == ActionKind::Raise ? after_bet : opening);
                if (!valid)
                    return fail("Invalid bet amount: " + std::to_string(amount) +
                                " (min: " + std::to_string(limits.min_amount) +
                                ", max: " + std::to_string(limits.all_in) + ")");
                break;
            }
            default:
                return fail("Invalid action: " + to_string(action));
        }
    }

    // Counted first, so that a subtree over the budget is refused before any
    // of it is built.
    const TreeBuildState child_state = next_build_state(state, node.acting_player(), action);
    const BettingNode alone = make_child(node, action, limits.to_call);
    if (!count_subtree(config, alone, child_state, at.depth + 1, budget.nodes_left))
        return too_large_error(kMaxBuildNodes);
    node.actions.insert(node.actions.begin() + found.index, action);
    auto child = node.children.insert(node.children.begin() + found.index, alone);
    if (!build_subtree(config, *child, child_state, budget, at.depth + 1)) {
        node.children.erase(child);
        node.actions.erase(node.actions.begin() + found.index);
        return too_large_error(kMaxBuildNodes);
    }
    node.actions.shrink_to_fit();
    node.children.shrink_to_fit();
    return {};
}

Result<void> ActionTree::add_line(const Line& line) {
    if (line.empty()) return fail("Empty line");
    auto at = walk_line(std::span(line).first(line.size() - 1));
    if (!at.ok()) return fail(at.error());
    // The stored form is decided first, so that a bet of the whole stack meets
    // the existing or removed all-in instead of slipping in as a second one.
    Line stored = line;
    const Action last = line.back();
    const bool bet_or_raise = last.kind() == ActionKind::Bet || last.kind() == ActionKind::Raise;
    if (bet_or_raise && last.amount() == node_limits(config_, *at->node, at->state).all_in)
        stored.back() = Action::all_in(last.amount());
    auto removed = std::find(removed_lines_.begin(), removed_lines_.end(), stored);
    const bool was_removed = removed != removed_lines_.end();

    // The budget is the whole tree's, so that added lines cannot grow it
    // past what one build may make.
    BuildBudget budget{kMaxBuildNodes - node_count_};
    auto inserted = insert_action(config_, *at, stored.back(), was_removed, budget);
    if (!inserted.ok()) return inserted;
    node_count_ = kMaxBuildNodes - budget.nodes_left;
    if (was_removed)
        removed_lines_.erase(removed);
    else
        added_lines_.push_back(std::move(stored));
    return {};
}

Result<void> ActionTree::remove_line(const Line& line) {
    if (line.empty()) return fail("Empty line");
    auto at = walk_line(std::span(line).first(line.size() - 1));
    if (!at.ok()) return fail(at.error());
    BettingNode& node = *at->node;
    const auto found = find_action(node.actions, line.back());
    if (!found.found) return fail("Action does not exist: " + to_string(line.back()));
    node_count_ -= subtree_size(node.children[found.index]);
    node.actions.erase(node.actions.begin() + found.index);
    node.children.erase(node.children.begin() + found.index);
    node.actions.shrink_to_fit();
    node.children.shrink_to_fit();

    const bool was_added =
        std::find(added_lines_.begin(), added_lines_.end(), line) != added_lines_.end();
    auto below = [&](const Line& edit) { return starts_with(edit, line); };
    std::erase_if(added_lines_, below);
    std::erase_if(removed_lines_, below);
    if (!was_added) removed_lines_.push_back(line);
    // The editor goes back to the node where the removed action was.
    if (starts_with(history_, line)) history_.resize(line.size() - 1);
    return {};
}

const BettingNode& ActionTree::current_node() const {
    const BettingNode* node = &root_;
    for (Action action : history_) {
        node = &past_chance(*node);
        const auto found = find_action(node->actions, action);
        if (!found.found) broken_invariant("action tree: history names a missing action");
        node = &node->children[found.index];
    }
    return *node;
}

Result<void> ActionTree::play_action(Action action) {
    const BettingNode& node = past_chance(current_node());
    if (!find_action(node.actions, action).found)
        return fail("Action `" + to_string(action) + "` is not available");
    history_.push_back(action);
    return {};
}

std::array<std::int32_t, 2> ActionTree::total_bet_amounts(const Line& line) const {
    TreeBuildState state;
    state.stack = {config_.effective_stack, config_.effective_stack};
    const BettingNode* node = &root_;
    for (Action action : line) {
        while (node->is_chance()) {
            state = next_build_state(state, node->acting_player(), Action::chance(0));
            node = &node->children[0];
        }
        if (node->is_terminal()) break;
        const auto found = find_action(node->actions, action);
        if (!found.found) broken_invariant("action tree: a line that is not in the tree");
        state = next_build_state(state, node->acting_player(), action);
        node = &node->children[found.index];
    }
    return {config_.effective_stack - state.stack[0], config_.effective_stack - state.stack[1]};
}

std::vector<Line> ActionTree::invalid_terminal_lines() const {
    std::vector<Line> lines;
    collect_invalid_terminals(root_, lines);
    return lines;
}

void ActionTree::count_nodes(const BettingNode& node, int street,
                             std::array<std::uint64_t, 3>& counts) {
    ++counts[street];
    // A chance node deals the next street: its child, and after an all-in on
    // the flop its grandchild too, belong to the streets that follow.
    const int child_street = node.is_chance() ? street + 1 : street;
    for (const BettingNode& child : node.children) count_nodes(child, child_street, counts);
}

}  // namespace quillet
