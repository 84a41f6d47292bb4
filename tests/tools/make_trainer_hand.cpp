// varnel-make-trainer-hand: real trainer hands from a spot solved by the engine,
// written in the hand service's binary form.
//
// Usage: varnel-make-trainer-hand OUT_DIR [COUNT]
//
// Solves one turn spot (flop Qs Jh 2h, turn 8d; pot 20, stack 90; bets of half
// the pot, raises all-in) to 0.5% of the pot, then writes COUNT hands (default
// 3) as OUT_DIR/hand_<i>.bin, the first one also as
// OUT_DIR/trainer_hand_example.bin, and each as the hand service's reply that
// carries it, OUT_DIR/reply_<i>.json. Hand i deals both players hole cards from
// their ranges with a generator seeded by i; the hero is in position (the
// button, seat 5, against the big blind, seat 1) in even hands and out of
// position (the big blind against the button) in odd ones.
//
// Each hand's tree starts at the flop with the dealt turn card, then follows
// the solution: at each of the hero's decisions every action is a child, with
// the solution's frequency and value of that action for the hero's hand; the
// villain's actions are drawn from the villain's strategy for its hand and the
// river from the cards left. Decision nodes carry the solver's view of the
// node (weights, strategy, hands); dealt cards and the ends of the hand carry
// none. The output is deterministic for a given COUNT.

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "quillet/src/action_tree.hpp"
#include "quillet/src/bet_size.hpp"
#include "quillet/src/game/base.hpp"
#include "quillet/src/solve/exploitability.hpp"
#include "quillet/src/solve/finalize.hpp"
#include "quillet/src/solve/solver.hpp"
#include "quillet/src/worker_pool.hpp"
#include "src/base/json_reader.hpp"
#include "src/commands/game_results.hpp"
#include "src/state/trainer_hand_codec.hpp"

namespace {

using namespace quillet;
using varnel::trainer::Node;
using varnel::trainer::TrainerHand;

constexpr const char* kBoard[] = {"Qs", "Jh", "2h", "8d"};
constexpr const char* kOopRange = "QQ-22,AQs-A2s,KQs-K9s,QJs,JTs,T9s,98s,87s,AQo-ATo,KQo,KJo,QJo";
constexpr const char* kIpRange = "AA-99,AKs-ATs,KQs,KJs,QJs,JTs,AKo-AJo,KQo";
constexpr int32_t kPot = 20;
constexpr int32_t kStack = 90;
constexpr uint64_t kBigBlindSeat = 1;
constexpr uint64_t kButtonSeat = 5;
constexpr uint32_t kMaxIterations = 1000;

[[noreturn]] void die(const std::string& what) {
    std::cerr << "varnel-make-trainer-hand: " << what << "\n";
    std::exit(1);
}

template <class T>
T checked(Result<T> result, const char* what) {
    if (!result) die(std::string(what) + ": " + result.error());
    return std::move(*result);
}

void checked(Result<void> result, const char* what) {
    if (!result) die(std::string(what) + ": " + result.error());
}

Card card(const char* text) {
    return checked(card_from_string(text), "card");
}

std::unique_ptr<PostFlopGame> solved_game(WorkerPool& pool) {
    CardConfig cards;
    cards.range = {checked(Range::from_text(kOopRange), "OOP range"),
                   checked(Range::from_text(kIpRange), "IP range")};
    for (int i = 0; i < 3; ++i) cards.flop[i] = card(kBoard[i]);
    cards.turn = card(kBoard[3]);

    ActionTreeConfig config;
    config.initial_state = Street::Turn;
    config.starting_pot = kPot;
    config.effective_stack = kStack;
    const StreetBetSizes sizes = checked(parse_bet_raise_sizes("50%", "a"), "sizes");
    config.flop_bet_sizes = {sizes, sizes};
    config.turn_bet_sizes = {sizes, sizes};
    config.river_bet_sizes = {sizes, sizes};
    ActionTree tree = checked(ActionTree::create(config), "tree");

    auto game = std::make_unique<PostFlopGame>();
    checked(game->set_up(cards, tree), "set-up");
    checked(game->allocate_memory(false), "storage");
    const float target = 0.005f * kPot;
    uint32_t t = 0;
    pool.run([&] {
        while (t < kMaxIterations) {
            checked(solve_iteration(*game, t++), "iteration");
            if (t % 10 == 0 && checked(exploitability(*game), "exploitability") < target) break;
        }
    });
    checked(finalize_game_in_pool(*game, pool), "finalisation");
    std::cout << "solved in " << t << " iterations\n";
    return game;
}

// The position of `hand` in the player's private hands.
size_t hand_position(const PostFlopGame& game, int player, HoleCards hand) {
    const auto& hands = game.private_hands[player];
    for (size_t i = 0; i < hands.size(); ++i)
        if (hands[i] == hand) return i;
    die("hole cards outside the range");
}

// One hand of the player's range, drawn by weight, avoiding `dead`.
HoleCards deal(const Range& range, CardSet dead, std::mt19937_64& rng) {
    const PrivateHands live = range.live_hands(dead);
    std::discrete_distribution<size_t> pick(live.weights.begin(), live.weights.end());
    return live.cards[pick(rng)];
}

float finite_or_zero(float x) {
    return std::isfinite(x) ? x : 0.0f;
}

class HandBuilder {
  public:
    HandBuilder(PostFlopGame& game, int hero, std::array<HoleCards, 2> holes, std::mt19937_64& rng)
        : game_(game), hero_(hero), holes_(holes), rng_(rng) {}

    // The subtree at the end of `history`.
    Node build(std::vector<uint64_t>& history) {
        ++nodes_;
        checked(game_.apply_history(history), "history");
        const GameTreeNode& at = game_.current_node();
        Node node;
        node.villain_action = Action::none();
        if (at.is_terminal() || game_.is_closed(at)) return node;
        if (at.is_chance()) {
            node.has_card = true;
            node.card = draw_card();
            history.push_back(node.card);
            node.children.push_back(build(history));
            history.pop_back();
            return node;
        }
        node.results = results();
        const int player = at.acting_player();
        const std::vector<Action> actions = checked(game_.current_actions(), "actions");
        const std::vector<float> strategy = checked(game_.current_strategy(), "strategy");
        const size_t hands = game_.private_hands[player].size();
        const size_t mine = hand_position(game_, player, holes_[player]);
        if (player == hero_) {
            checked(game_.refresh_weight_cache(), "weights");
            const std::vector<float> evs = checked(game_.action_expected_values(hero_), "values");
            node.actions = actions;
            for (size_t a = 0; a < actions.size(); ++a) {
                node.hero_frequencies.push_back(finite_or_zero(strategy[a * hands + mine]));
                node.hero_evs.push_back(finite_or_zero(evs[a * hands + mine]));
            }
            for (size_t a = 0; a < actions.size(); ++a) {
                history.push_back(a);
                node.children.push_back(build(history));
                history.pop_back();
            }
        } else {
            std::vector<float> mix;
            for (size_t a = 0; a < actions.size(); ++a) mix.push_back(strategy[a * hands + mine]);
            const size_t a = std::discrete_distribution<size_t>(mix.begin(), mix.end())(rng_);
            node.villain_action = actions[a];
            history.push_back(a);
            node.children.push_back(build(history));
            history.pop_back();
        }
        return node;
    }

    int nodes() const { return nodes_; }

  private:
    Card draw_card() {
        CardSet cards = checked(game_.dealable_cards(), "dealable cards");
        for (const HoleCards& hole : holes_)
            cards &= ~(card_mask(hole.first) | card_mask(hole.second));
        std::vector<Card> choices;
        for (Card c = 0; c < kNumCards; ++c)
            if (cards & card_mask(c)) choices.push_back(c);
        return choices[std::uniform_int_distribution<size_t>(0, choices.size() - 1)(rng_)];
    }

    varnel::trainer::GameResultsResponse results() {
        const varnel::GameResultsResponse page = checked(varnel::game_results(game_), "results");
        varnel::trainer::GameResultsResponse r;
        r.current_player = page.current_player;
        r.num_actions = page.num_actions;
        r.is_empty = page.is_empty;
        for (int p = 0; p < 2; ++p) {
            r.weights[p].assign(page.weights[p].begin(), page.weights[p].end());
            if (static_cast<size_t>(p) < page.normalizer.size())
                r.normalizer[p].assign(page.normalizer[p].begin(), page.normalizer[p].end());
            for (const HoleCards& hole : game_.private_hands[p])
                r.cards[p].push_back(static_cast<uint16_t>(hole.first + 256 * hole.second));
        }
        r.strategy.assign(page.strategy.begin(), page.strategy.end());
        return r;
    }

    PostFlopGame& game_;
    int hero_;
    std::array<HoleCards, 2> holes_;
    std::mt19937_64& rng_;
    int nodes_ = 0;
};

TrainerHand make_hand(PostFlopGame& game, uint64_t seed, int& nodes) {
    std::mt19937_64 rng(seed);
    const int hero = seed % 2 == 0 ? 1 : 0;
    CardSet dead = 0;
    for (const char* c : kBoard) dead |= card_mask(card(c));
    const HoleCards ip = deal(game.card_config.range[1], dead, rng);
    dead |= card_mask(ip.first) | card_mask(ip.second);
    const HoleCards oop = deal(game.card_config.range[0], dead, rng);

    TrainerHand hand;
    HandBuilder builder(game, hero, {oop, ip}, rng);
    std::vector<uint64_t> history;
    // The root deals the turn: the spot starts on the turn, after the flop checked through.
    hand.root.villain_action = Action::none();
    hand.root.has_card = true;
    hand.root.card = card(kBoard[3]);
    hand.root.children.push_back(builder.build(history));
    nodes = builder.nodes() + 1;

    hand.ranges = game.card_config.range;
    for (int i = 0; i < 3; ++i) hand.flop[i] = card(kBoard[i]);
    hand.pot = kPot;
    hand.stack = kStack;
    hand.oop_hand = {oop.first, oop.second};
    hand.ip_hand = {ip.first, ip.second};
    hand.hero_pos = hero == 1 ? kButtonSeat : kBigBlindSeat;
    hand.villain_pos = hero == 1 ? kBigBlindSeat : kButtonSeat;
    return hand;
}

void write_file(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) die("cannot write " + path.string());
}

std::string_view as_text(const std::vector<uint8_t>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::string service_reply(const std::string& key, const std::vector<uint8_t>& bytes) {
    varnel::OrderedJson reply = {{"valid", true}, {"key", key}, {"data", {{"data", bytes}}}};
    return reply.dump();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::cerr << "usage: varnel-make-trainer-hand OUT_DIR [COUNT]\n";
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    const int count = argc == 3 ? std::stoi(argv[2]) : 3;
    std::filesystem::create_directories(dir);

    auto pool =
        checked(WorkerPool::create(std::max(1u, std::thread::hardware_concurrency())), "pool");
    auto game = solved_game(*pool);
    for (int i = 0; i < count; ++i) {
        int nodes = 0;
        const TrainerHand hand = make_hand(*game, static_cast<uint64_t>(i), nodes);
        const std::vector<uint8_t> bytes = varnel::trainer::encode_trainer_hand(hand);
        const std::string name = "hand_" + std::to_string(i) + ".bin";
        write_file(dir / name, as_text(bytes));
        write_file(dir / ("reply_" + std::to_string(i) + ".json"),
                   service_reply("examples/qs-jh-2h-8d/" + name, bytes));
        if (i == 0) write_file(dir / "trainer_hand_example.bin", as_text(bytes));
        std::cout << "hand_" << i << ".bin: hero " << (hand.hero_pos == kButtonSeat ? "IP" : "OOP")
                  << " seat " << hand.hero_pos << " against seat " << hand.villain_pos << ", OOP "
                  << card_to_string(hand.oop_hand[0]) << card_to_string(hand.oop_hand[1]) << ", IP "
                  << card_to_string(hand.ip_hand[0]) << card_to_string(hand.ip_hand[1]) << ", "
                  << nodes << " nodes, " << bytes.size() << " bytes\n";
    }
    return 0;
}
