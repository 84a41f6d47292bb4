#include "quillet/src/vector_path.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <vector>

#include "quillet/src/solve/exploitability.hpp"
#include "quillet/src/solve/finalize.hpp"
#include "quillet/src/solve/solver.hpp"
#include "quillet/src/worker_pool.hpp"
#include "quillet/tests/game_fixture.hpp"

namespace quillet {
namespace {

using testing::set_up_game;
using testing::Spot;

// Restores the process-wide choice when a test ends.
class PathGuard {
  public:
    PathGuard() : saved_(vector_path()) {}
    ~PathGuard() { set_vector_path(saved_); }
    PathGuard(const PathGuard&) = delete;
    PathGuard& operator=(const PathGuard&) = delete;

  private:
    VectorPath saved_;
};

// Every byte of a game's storages and every node's scales.
struct Tables {
    std::vector<std::byte> bytes;
    std::vector<std::uint32_t> scales;

    friend bool operator==(const Tables&, const Tables&) = default;
};

Tables tables_of(const PostFlopGame& game) {
    Tables t;
    for (const ZeroedBytes* storage :
         {&game.storage1, &game.storage2, &game.storage3, &game.chance_storage}) {
        t.bytes.insert(t.bytes.end(), storage->data(), storage->data() + storage->size());
    }
    for (const GameTreeNode& node : game.nodes) {
        for (float scale : {node.scale1, node.scale2})
            t.scales.push_back(std::bit_cast<std::uint32_t>(scale));
    }
    for (float scale : game.storage3_scales)
        t.scales.push_back(std::bit_cast<std::uint32_t>(scale));
    return t;
}

// What a solve under one build leaves: the tables after the iterations, the
// exploitability they give, and the tables once finalised (the values).
struct SolveTrace {
    Tables solved;
    std::uint32_t exploitability_bits;
    Tables finalised;
};

SolveTrace solve_under(VectorPath path, const Spot& spot, bool compressed) {
    set_vector_path(path);
    EXPECT_EQ(vector_path(), path);
    auto pool = WorkerPool::create(4);
    EXPECT_TRUE(pool.ok());
    auto game = set_up_game(spot);
    EXPECT_TRUE(game->allocate_memory(compressed).ok());
    SolveTrace trace;
    (*pool)->run([&] {
        for (std::uint32_t t = 0; t < 12; ++t) EXPECT_TRUE(solve_iteration(*game, t).ok());
    });
    trace.solved = tables_of(*game);
    auto exploit = (*pool)->run([&] { return exploitability(*game); });
    EXPECT_TRUE(exploit.ok());
    trace.exploitability_bits = std::bit_cast<std::uint32_t>(*exploit);
    EXPECT_TRUE(finalize_game_in_pool(*game, **pool).ok());
    trace.finalised = tables_of(*game);
    return trace;
}

TEST(VectorPath, BothBuildsSolveAGameToTheSameBits) {
    if (!avx2_available()) GTEST_SKIP() << "this processor has no AVX2";
    PathGuard guard;
    // A flop game: chance nodes with isomorphic cards, 16-bit and 32-bit
    // tables, hand counts that are no multiple of eight.
    Spot spot{"Qh7h2h", "AA,KK,QQ,AK,AQs,T9s,65s", "QQ-99,AQs,KJs,JTs,87s"};
    spot.stack = 200;
    for (bool compressed : {false, true}) {
        SolveTrace generic = solve_under(VectorPath::Generic, spot, compressed);
        SolveTrace avx2 = solve_under(VectorPath::Avx2, spot, compressed);
        EXPECT_TRUE(generic.solved == avx2.solved) << "compressed " << compressed;
        EXPECT_EQ(generic.exploitability_bits, avx2.exploitability_bits) << compressed;
        EXPECT_TRUE(generic.finalised == avx2.finalised) << "compressed " << compressed;
    }
}

}  // namespace
}  // namespace quillet
