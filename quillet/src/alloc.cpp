/*
 * Implements StackAllocator. Blocks up to a chunk are bumped off the current chunk's top, moving
 * on to the next chunk (reused if already held, allocated if not) when the block would not fit.
 * Larger blocks come from the general allocator on their own stack. Deallocation checks the
 * last-in, first-out order by address, and local() fetches the allocator from the calling thread's
 * worker slot.
 */
#include "quillet/src/alloc.hpp"

#include <new>

#include "quillet/src/invariant.hpp"
#include "quillet/src/worker_pool.hpp"

namespace quillet {

namespace {

constexpr std::size_t round_up(std::size_t size) {
    // Masking works because kAlignment is a power of two; 20 becomes 35 & ~15 = 32, and 0 stays 0.
    return (size + StackAllocator::kAlignment - 1) & ~(StackAllocator::kAlignment - 1);
}

void* general_allocate(std::size_t size) {
    return ::operator new (size, std::align_val_t{StackAllocator::kAlignment});
}

void general_free(void* address) {
    ::operator delete (address, std::align_val_t{StackAllocator::kAlignment});
}

}  // namespace

StackAllocator::~StackAllocator() {
    release();
}

StackAllocator& StackAllocator::local() {
    return this_worker().get<StackAllocator>();
}

StackAllocator::Block StackAllocator::allocate(std::size_t size, std::size_t alignment) {
    if (alignment > kAlignment) return {};
    std::size_t rounded = round_up(size);
    if (size > kChunkSize) {
        large_.reserve(large_.size() + 1);  // so that push_back cannot leak the block
        void* address = general_allocate(rounded);
        large_.push_back(address);
        return {address, rounded};
    }
    // A chunk after current_ is empty, so a held one is reused from its base.
    if (current_ < 0 || tops_[current_] + rounded > bases_[current_] + kChunkSize) {
        ++current_;
        if (static_cast<std::size_t>(current_) == bases_.size()) {
            // Reserving both lists before taking the chunk means the push_backs cannot throw and
            // leak it.
            bases_.reserve(bases_.size() + 1);
            tops_.reserve(tops_.size() + 1);
            auto* chunk = static_cast<std::byte*>(general_allocate(kChunkSize));
            bases_.push_back(chunk);
            tops_.push_back(chunk);
        }
    }
    std::byte* address = tops_[current_];
    tops_[current_] += rounded;
    return {address, rounded};
}

void StackAllocator::deallocate(void* address, std::size_t size) {
    if (size > kChunkSize) {
        if (large_.empty() || large_.back() != address) broken_invariant("deallocation error");
        large_.pop_back();
        general_free(address);
        return;
    }
    if (current_ < 0) broken_invariant("deallocation error");
    // Moving the top back by the rounded size lands on `address` only when this was the most
    // recent block.
    tops_[current_] -= round_up(size);
    if (tops_[current_] != address) broken_invariant("deallocation error");
    // Stepping back to an emptied chunk's predecessor makes its top the next block to free; chunk
    // 0 stays current.
    if (tops_[current_] == bases_[current_] && current_ > 0) --current_;
}

void StackAllocator::release() {
    if (!large_.empty()) broken_invariant("freeing error");
    if (current_ < 0) return;
    if (current_ > 0 || tops_[0] != bases_[0]) broken_invariant("freeing error");
    for (std::byte* chunk : bases_) general_free(chunk);
    // Swapping with empty vectors gives their capacity back as well.
    std::vector<std::byte*>().swap(bases_);
    std::vector<std::byte*>().swap(tops_);
    current_ = -1;
}

void release_thread_stack_allocator() {
    StackAllocator::local().release();
}

}  // namespace quillet
