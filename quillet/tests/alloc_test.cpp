/*
 * Tests StackAllocator, which hands out 16-byte-aligned blocks from fixed-size chunks in strict
 * last-in-first-out order, sends requests larger than a chunk to the general allocator in that
 * same order, and stops the program when a block is freed out of order or is still live at
 * release. Also tests ScratchVector, which takes its block from the calling thread's
 * StackAllocator::local() and gives it back when it leaves scope, and the pool broadcast that
 * empties each worker's allocator. Every test frees its blocks in reverse order of allocation,
 * because the allocator checks that order.
 */
#include "quillet/src/alloc.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "quillet/src/worker_pool.hpp"

namespace quillet {
namespace {

// A request of up to kChunk bytes fits in a chunk, and kChunk + 1 or more goes to the general
// allocator, as the tests below show.
constexpr std::size_t kChunk = StackAllocator::kChunkSize;

// Checks the address modulo 16.
bool aligned16(const void* p) {
    return reinterpret_cast<std::uintptr_t>(p) % 16 == 0;
}

// Each block is rounded up to a multiple of 16 and placed right after the one before in chunk 0,
// so chunk_used grows by the rounded sizes: 0 + 16 + 16 + 16 + 32 + 1008 = 1088 bytes after the
// last case.
TEST(StackAllocator, SmallRequestsRoundToSixteenAndStackUp) {
    struct Case {
        std::size_t size;
        std::size_t rounded;
    };
    // {request, rounded size}: 1..16 bytes all take 16; 0 takes nothing.
    const Case cases[] = {{0, 0}, {1, 16}, {15, 16}, {16, 16}, {17, 32}, {1000, 1008}};
    StackAllocator a;
    std::vector<StackAllocator::Block> blocks;
    std::size_t used = 0;
    for (const Case& c : cases) {
        // Even a zero-byte request must come back with a non-null address and a size of 0.
        auto block = a.allocate(c.size);
        ASSERT_NE(block.address, nullptr) << c.size;
        EXPECT_EQ(block.size, c.rounded) << c.size;
        EXPECT_TRUE(aligned16(block.address)) << c.size;
        used += c.rounded;
        EXPECT_EQ(a.chunk_used(0), used) << c.size;
        blocks.push_back(block);
    }
    // The `i-- > 0` loop walks from the last block down to index 0. It passes the size that was
    // requested, not the rounded size, and the used count must still return to 0.
    for (std::size_t i = std::size(cases); i-- > 0;) a.deallocate(blocks[i].address, cases[i].size);
    EXPECT_EQ(a.current_chunk(), 0);
    EXPECT_EQ(a.chunk_used(0), 0u);
}

// Chunk 0 holds kChunk - 32 bytes, so a 48-byte request cannot fit. Chunk 1 is opened and the
// 32-byte tail of chunk 0 is left unused. Freeing that block moves the current chunk back to 0.
TEST(StackAllocator, ARequestThatDoesNotFitGoesToTheNextChunkAndComesBack) {
    StackAllocator a;
    auto first = a.allocate(kChunk - 32);
    auto second = a.allocate(48);  // 32 bytes are left in chunk 0
    EXPECT_EQ(a.current_chunk(), 1);
    EXPECT_EQ(a.chunk_count(), 2u);
    EXPECT_EQ(a.chunk_used(0), kChunk - 32);  // the free tail stays empty
    EXPECT_EQ(a.chunk_used(1), 48u);
    a.deallocate(second.address, 48);
    EXPECT_EQ(a.current_chunk(), 0);
    EXPECT_EQ(a.chunk_used(0), kChunk - 32);
    // The emptied chunk is kept and used again.
    auto again = a.allocate(48);
    // The kept chunk 1 is reused from its start, so the new block lands at the old address.
    EXPECT_EQ(again.address, second.address);
    a.deallocate(again.address, 48);
    a.deallocate(first.address, kChunk - 32);
    // Chunks are kept even when empty and are only dropped by release.
    EXPECT_EQ(a.chunk_count(), 2u);
}

// A request of exactly kChunk is still served from a chunk and fills it. Because chunk 0 already
// holds 16 bytes, the request opens chunk 1 instead of using a large block.
TEST(StackAllocator, AWholeChunkRequestTakesAChunkOfItsOwn) {
    StackAllocator a;
    auto small = a.allocate(16);
    auto whole = a.allocate(kChunk);
    ASSERT_NE(whole.address, nullptr);
    EXPECT_EQ(whole.size, kChunk);
    EXPECT_EQ(a.current_chunk(), 1);
    EXPECT_EQ(a.chunk_used(1), kChunk);
    EXPECT_EQ(a.large_block_count(), 0u);
    a.deallocate(whole.address, kChunk);
    a.deallocate(small.address, 16);
    EXPECT_EQ(a.current_chunk(), 0);
}

// kChunk + 1 is rounded to kChunk + 16 and taken from the general allocator. The large blocks
// share one stack order with chunk blocks, so inner must be freed before bigger. Chunk 0 ends up
// holding 64 + 32 = 96 bytes.
TEST(StackAllocator, OversizedBlocksComeFromTheGeneralAllocatorInStackOrder) {
    StackAllocator a;
    auto small = a.allocate(64);
    auto big = a.allocate(kChunk + 1);
    ASSERT_NE(big.address, nullptr);
    EXPECT_TRUE(aligned16(big.address));
    EXPECT_EQ(big.size, kChunk + 16);
    auto bigger = a.allocate(3 * kChunk);
    auto inner = a.allocate(32);
    // The chunks are untouched by the large blocks.
    EXPECT_EQ(a.chunk_count(), 1u);
    EXPECT_EQ(a.chunk_used(0), 96u);
    EXPECT_EQ(a.large_block_count(), 2u);
    // Writing the last requested byte shows that all 3 * kChunk bytes can be used.
    static_cast<char*>(bigger.address)[3 * kChunk - 1] = 1;  // wholly usable
    a.deallocate(inner.address, 32);
    a.deallocate(bigger.address, 3 * kChunk);
    a.deallocate(big.address, kChunk + 1);
    a.deallocate(small.address, 64);
    EXPECT_EQ(a.large_block_count(), 0u);
    a.release();
    EXPECT_EQ(a.chunk_count(), 0u);
}

// An alignment of 32 returns a null address and creates no chunk; current_chunk stays at -1, which
// means no chunk yet. An alignment of 8 is accepted.
TEST(StackAllocator, AlignmentAboveSixteenIsRefusedAndChangesNothing) {
    StackAllocator a;
    EXPECT_EQ(a.allocate(16, 32).address, nullptr);
    EXPECT_EQ(a.current_chunk(), -1);
    EXPECT_EQ(a.chunk_count(), 0u);
    auto block = a.allocate(16, 8);
    EXPECT_NE(block.address, nullptr);
    a.deallocate(block.address, 16);
}

// Release on an allocator that was never used is a no-op. After a real release, the next
// allocation starts again from chunk 0 with a count of 1.
TEST(StackAllocator, ReleaseGivesEverythingBackAndTheNextBlockTakesAFreshChunk) {
    StackAllocator a;
    a.release();  // never used: nothing to do
    EXPECT_EQ(a.current_chunk(), -1);
    auto x = a.allocate(100);
    auto y = a.allocate(kChunk - 50);
    a.deallocate(y.address, kChunk - 50);
    a.deallocate(x.address, 100);
    a.release();
    EXPECT_EQ(a.current_chunk(), -1);
    EXPECT_EQ(a.chunk_count(), 0u);
    auto z = a.allocate(10);
    EXPECT_EQ(a.current_chunk(), 0);
    EXPECT_EQ(a.chunk_count(), 1u);
    a.deallocate(z.address, 10);
}

using StackAllocatorDeathTest = ::testing::Test;

// EXPECT_DEATH runs each block in a child process. Freeing x while a later block is still live
// aborts with "deallocation error", for chunk blocks and large blocks alike. Calling release while
// a block is live aborts with "freeing error".
TEST_F(StackAllocatorDeathTest, BrokenOrderStopsTheProgram) {
    EXPECT_DEATH(
        {
            StackAllocator a;
            auto x = a.allocate(16);
            a.allocate(16);
            a.deallocate(x.address, 16);
        },
        "deallocation error");
    EXPECT_DEATH(
        {
            StackAllocator a;
            auto x = a.allocate(kChunk + 1);
            a.allocate(kChunk + 1);
            a.deallocate(x.address, kChunk + 1);
        },
        "deallocation error");
    EXPECT_DEATH(
        {
            StackAllocator a;
            a.allocate(16);
            a.release();
        },
        "freeing error");
    EXPECT_DEATH(
        {
            StackAllocator a;
            a.allocate(kChunk + 1);
            a.release();
        },
        "freeing error");
}

// Five floats (20 bytes) and three doubles (24 bytes) each round up to 32. At the end of scope, b
// is destroyed before a, which matches the stack order.
TEST(ScratchVector, FillsAndFreesInReverseOrder) {
    StackAllocator& local = StackAllocator::local();
    {
        ScratchVector<float> a(5, 1.5f);
        ScratchVector<double> b(3, -2.0);
        EXPECT_EQ(std::vector<float>(a.begin(), a.end()), std::vector<float>(5, 1.5f));
        EXPECT_EQ(std::vector<double>(b.begin(), b.end()), std::vector<double>(3, -2.0));
        EXPECT_EQ(local.chunk_used(0), 32u + 32u);
    }
    EXPECT_EQ(local.chunk_used(0), 0u);
    // Drops the chunks of this thread's allocator, so later tests start from a fresh one.
    release_thread_stack_allocator();
    EXPECT_EQ(local.chunk_count(), 0u);
}

// The walks rely on an unfilled vector costing no pass over its values: it
// takes the block a dropped vector of its size left, and keeps what is there.
TEST(ScratchVector, UnfilledTakesTheBlockWithoutWritingIt) {
    StackAllocator& local = StackAllocator::local();
    const float* previous = nullptr;
    {
        ScratchVector<float> filled(6, 2.5f);
        previous = filled.data();
    }
    {
        // kUnfilled skips the fill. The six floats (24 bytes, rounded to 32) reuse the dropped
        // vector's block, and its 2.5 values are still there.
        ScratchVector<float> unfilled(6, kUnfilled);
        EXPECT_EQ(unfilled.data(), previous);
        EXPECT_EQ(unfilled.size(), 6u);
        EXPECT_EQ(local.chunk_used(0), 32u);
        EXPECT_EQ(std::vector<float>(unfilled.begin(), unfilled.end()), std::vector<float>(6, 2.5f));
    }
    EXPECT_EQ(local.chunk_used(0), 0u);
    release_thread_stack_allocator();
}

// Runs 200 outer tasks, each with 4 nested tasks, on 4 workers. Their sizes vary with i and j, so
// the scratch blocks stack up on whichever workers run them.
TEST(ScratchVector, BroadcastReleasesEveryWorkersAllocator) {
    auto pool = WorkerPool::create(4);
    ASSERT_TRUE(pool.ok());
    (*pool)->run([] {
        parallel_for_each(0, 200, [](std::size_t i) {
            ScratchVector<float> outer(1000 + i, 0.0f);
            parallel_for_each(0, 4, [&](std::size_t j) {
                ScratchVector<float> inner(300 + j, 1.0f);
                // The volatile sink keeps both reads from being removed.
                volatile float sink = inner[0] + outer[0];
                (void)sink;
            });
        });
    });
    std::size_t held = 0;
    (*pool)->broadcast([&] {
        StackAllocator& a = StackAllocator::local();
        held += a.chunk_count();
        // Between walks a used allocator holds its chunks with nothing live.
        if (a.chunk_count() > 0) {
            EXPECT_EQ(a.chunk_used(0), 0u);
        }
    });
    // At least one worker kept chunks, so the release broadcast below has real work to do.
    EXPECT_GT(held, 0u);
    (*pool)->broadcast(release_thread_stack_allocator);
    (*pool)->broadcast([] {
        // After the release, each worker's allocator is back to having no chunk.
        EXPECT_EQ(StackAllocator::local().current_chunk(), -1);
        EXPECT_EQ(StackAllocator::local().chunk_count(), 0u);
    });
}

}  // namespace
}  // namespace quillet
