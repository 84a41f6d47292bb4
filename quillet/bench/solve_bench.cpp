// The solve benchmark: builds a spot read from a small JSON file, allocates
// it, and runs solver iterations until its exploitability falls below the
// spot's target (percent of the starting pot) or its iteration limit.
//
//   bash scripts/solve_bench.sh [threads]        all three spots of bench/spots
//   quillet_solve_bench SPOT.json [--threads N] [--iterations N]
//
// It prints the tree's node counts per street and the memory estimate, then
// every 10 iterations the iteration number, the elapsed seconds since the
// first iteration (exploitability checks included, as the page runs them)
// and the exploitability in chips and in percent of the pot; at the end the
// seconds per iteration without the checks, the peak resident memory and a
// signature of the accumulated strategies. The solve is deterministic for
// any thread count, so a changed signature means changed results.
//
// The spot file is one flat object with the keys of the page's game set-up:
// "board" (card text, 3 to 5 cards), "oopRange", "ipRange", "startingPot",
// "effectiveStack", "rakeRate", "rakeCap", "donkOption", the fourteen size
// texts, the three thresholds, "enableCompression", and the bench's own
// "targetPercent" and "maxIterations".

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "quillet/bench/walk_stack_thread.hpp"
#include "quillet/src/action_tree.hpp"
#include "quillet/src/bet_size.hpp"
#include "quillet/src/card.hpp"
#include "quillet/src/game/base.hpp"
#include "quillet/src/range.hpp"
#include "quillet/src/solve/exploitability.hpp"
#include "quillet/src/solve/solver.hpp"
#include "quillet/src/worker_pool.hpp"

namespace {

using namespace quillet;

[[noreturn]] void die(const std::string& message) {
    std::fprintf(stderr, "solve_bench: %s\n", message.c_str());
    std::exit(1);
}

// A flat JSON object of strings, numbers and booleans; values kept as text.
std::map<std::string, std::string> parse_flat_json(const std::string& text) {
    std::map<std::string, std::string> fields;
    std::size_t i = 0;
    auto skip_blanks = [&] {
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    };
    auto expect = [&](char c) {
        skip_blanks();
        if (i >= text.size() || text[i] != c) die(std::string("expected '") + c + "'");
        ++i;
    };
    auto string_value = [&] {
        expect('"');
        std::size_t end = text.find('"', i);
        if (end == std::string::npos) die("unterminated string");
        std::string value = text.substr(i, end - i);
        i = end + 1;
        return value;
    };
    expect('{');
    skip_blanks();
    while (i < text.size() && text[i] != '}') {
        std::string key = string_value();
        expect(':');
        skip_blanks();
        if (i < text.size() && text[i] == '"') {
            fields[key] = string_value();
        } else {
            std::size_t end = text.find_first_of(",}", i);
            if (end == std::string::npos) die("unterminated value of " + key);
            std::string value = text.substr(i, end - i);
            while (!value.empty() && std::isspace(static_cast<unsigned char>(value.back())))
                value.pop_back();
            fields[key] = value;
            i = end;
        }
        skip_blanks();
        if (i < text.size() && text[i] == ',') ++i;
        skip_blanks();
    }
    return fields;
}

struct Spot {
    CardConfig cards;
    ActionTreeConfig config;
    bool compression = false;
    double target_percent = 0.0;
    std::uint32_t max_iterations = 1000;
};

Spot read_spot(const std::string& path) {
    std::ifstream file(path);
    if (!file) die("cannot read " + path);
    std::stringstream buffer;
    buffer << file.rdbuf();
    auto fields = parse_flat_json(buffer.str());
    auto field = [&](const std::string& key) {
        auto found = fields.find(key);
        if (found == fields.end()) die("missing key " + key);
        return found->second;
    };
    auto number = [&](const std::string& key) { return std::stod(field(key)); };
    auto flag = [&](const std::string& key) { return field(key) == "true"; };
    auto sizes = [&](const std::string& bet, const std::string& raise) {
        auto parsed = parse_bet_raise_sizes(field(bet), field(raise));
        if (!parsed.ok()) die(parsed.error());
        return *parsed;
    };

    Spot spot;
    std::string board = field("board");
    std::vector<Card> cards;
    for (std::size_t i = 0; i + 1 < board.size(); i += 2) {
        auto card = card_from_string(board.substr(i, 2));
        if (!card.ok()) die(card.error());
        cards.push_back(*card);
    }
    if (cards.size() < 3 || cards.size() > 5) die("the board needs 3 to 5 cards");
    spot.cards.flop = {cards[0], cards[1], cards[2]};
    if (cards.size() > 3) spot.cards.turn = cards[3];
    if (cards.size() > 4) spot.cards.river = cards[4];
    for (int p = 0; p < 2; ++p) {
        auto range = Range::from_text(field(p == 0 ? "oopRange" : "ipRange"));
        if (!range.ok()) die(range.error());
        spot.cards.range[p] = *range;
    }

    ActionTreeConfig& c = spot.config;
    c.initial_state = static_cast<Street>(cards.size() - 3);
    c.starting_pot = static_cast<std::int32_t>(number("startingPot"));
    c.effective_stack = static_cast<std::int32_t>(number("effectiveStack"));
    c.rake_rate = number("rakeRate");
    c.rake_cap = number("rakeCap");
    c.flop_bet_sizes = {sizes("oopFlopBet", "oopFlopRaise"), sizes("ipFlopBet", "ipFlopRaise")};
    c.turn_bet_sizes = {sizes("oopTurnBet", "oopTurnRaise"), sizes("ipTurnBet", "ipTurnRaise")};
    c.river_bet_sizes = {sizes("oopRiverBet", "oopRiverRaise"),
                         sizes("ipRiverBet", "ipRiverRaise")};
    if (flag("donkOption")) {
        // As the game set-up does: a donk text that does not parse gives none.
        if (auto turn = parse_donk_sizes(field("oopTurnDonk")); turn.ok())
            c.turn_donk_sizes = *turn;
        if (auto river = parse_donk_sizes(field("oopRiverDonk")); river.ok())
            c.river_donk_sizes = *river;
    }
    c.add_allin_threshold = number("addAllinThreshold");
    c.force_allin_threshold = number("forceAllinThreshold");
    c.merging_threshold = number("mergingThreshold");
    spot.compression = flag("enableCompression");
    spot.target_percent = number("targetPercent");
    spot.max_iterations = static_cast<std::uint32_t>(number("maxIterations"));
    return spot;
}

// FNV-1a over the accumulated strategies: the solve's deterministic signature.
std::uint64_t signature(const PostFlopGame& game) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (std::size_t i = 0; i < game.storage1.size(); ++i) {
        h ^= static_cast<std::uint8_t>(game.storage1.data()[i]);
        h *= 0x100000001b3ull;
    }
    return h;
}

double peak_resident_mb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

// Solves the spot at `path` and prints the figures. Runs on a thread with the
// walks' stack (walk_stack_thread.hpp).
void solve_spot(const std::string& path, std::size_t threads, long iterations_override) {
    Spot spot = read_spot(path);
    if (iterations_override >= 0)
        spot.max_iterations = static_cast<std::uint32_t>(iterations_override);

    auto tree = ActionTree::create(spot.config);
    if (!tree.ok()) die(tree.error());
    PostFlopGame game;
    auto set_up_start = std::chrono::steady_clock::now();
    if (auto set_up = game.set_up(spot.cards, *tree); !set_up.ok()) die(set_up.error());
    double set_up_seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - set_up_start).count();
    MemoryUsage estimate = *game.memory_usage();
    std::printf("spot %s: %zu OOP hands, %zu IP hands, set-up %.3f s\n", path.c_str(),
                game.private_hands[0].size(), game.private_hands[1].size(), set_up_seconds);
    std::printf("nodes: flop %llu, turn %llu, river %llu\n",
                static_cast<unsigned long long>(game.node_counts[0]),
                static_cast<unsigned long long>(game.node_counts[1]),
                static_cast<unsigned long long>(game.node_counts[2]));
    std::printf("memory estimate: %.1f MB uncompressed, %.1f MB compressed (using %s)\n",
                estimate.uncompressed / 1e6, estimate.compressed / 1e6,
                spot.compression ? "compressed" : "uncompressed");

    auto pool = WorkerPool::create(threads);
    if (!pool.ok()) die(pool.error());
    if (auto allocated = game.allocate_memory(spot.compression); !allocated.ok())
        die(allocated.error());

    const double pot = spot.config.starting_pot;
    const double target = pot * spot.target_percent / 100.0;
    std::printf("threads %zu, target %.3f%% of the pot (%.4f chips), at most %u iterations\n",
                threads, spot.target_percent, target, spot.max_iterations);

    using Clock = std::chrono::steady_clock;
    auto start = Clock::now();
    double solve_seconds = 0.0;
    std::uint32_t t = 0;
    float exploit = 0.0f;
    bool reached = false;
    while (t < spot.max_iterations) {
        auto before = Clock::now();
        auto step = (*pool)->run([&] { return solve_iteration(game, t); });
        if (!step.ok()) die(step.error());
        solve_seconds += std::chrono::duration<double>(Clock::now() - before).count();
        ++t;
        if (t % 10 != 0 && t != spot.max_iterations) continue;
        auto measured = (*pool)->run([&] { return exploitability(game); });
        if (!measured.ok()) die(measured.error());
        exploit = *measured;
        double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        std::printf("iteration %4u  %8.3f s  exploitability %.5f chips  %.4f%%\n", t, elapsed,
                    exploit, 100.0 * exploit / pot);
        std::fflush(stdout);
        if (exploit <= target) {
            reached = true;
            break;
        }
    }
    double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("%s after %u iterations in %.3f s (solving %.3f s, %.5f s per iteration)\n",
                reached ? "target reached" : "target NOT reached", t, elapsed, solve_seconds,
                t > 0 ? solve_seconds / t : 0.0);
    std::printf("peak resident memory %.1f MB\n", peak_resident_mb());
    std::printf("signature %016llx\n", static_cast<unsigned long long>(signature(game)));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) die("usage: quillet_solve_bench SPOT.json [--threads N] [--iterations N]");
    std::string path = argv[1];
    std::size_t threads = 8;
    long iterations_override = -1;
    for (int i = 2; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--threads") == 0) {
            threads = std::stoul(argv[i + 1]);
        } else if (std::strcmp(argv[i], "--iterations") == 0) {
            iterations_override = std::stol(argv[i + 1]);
        } else {
            die(std::string("unknown option ") + argv[i]);
        }
    }
    if (!quillet::run_on_walk_stack([&] { solve_spot(path, threads, iterations_override); }))
        die("cannot start the solving thread");
    return 0;
}
