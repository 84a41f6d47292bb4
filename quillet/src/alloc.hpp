#pragma once
// StackAllocator: a per-thread bump allocator for the walks' scratch vectors,
// and ScratchVector, the fixed-length vector whose storage comes from it.
//
// The solver's walks create a few short-lived vectors at every node and drop
// them on leaving it, always in reverse order of creation. Each worker slot of
// the pool (see worker_pool.hpp) owns one StackAllocator that carves blocks
// out of 1 MiB chunks and takes them back strictly last-in, first-out. Chunks
// stay held from one walk to the next, so a walk after the first makes no call
// to the general allocator; they go back only on release() (a broadcast when
// a game is finalised) or when the slot's objects are destroyed.
//
// Invariants:
// - every block size is a multiple of 16 and every block address 16-aligned;
// - a block lies wholly inside one chunk; chunks after `current` are empty;
// - blocks are freed in exactly the reverse order of their allocation;
//   anything else is a broken invariant ("deallocation error");
// - release() with a live block is a broken invariant ("freeing error").
//
// Blocks larger than a chunk (a node with more than about 197 actions and
// 1,326 hands) come from the general allocator, on their own stack of large
// blocks with the same last-in, first-out rule, so such a node costs a call
// to the general allocator instead of stopping the walk.
//
// Cost: allocate and deallocate are a few additions and comparisons in the
// steady state; a new chunk or a large block is one general allocation.

#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>
#include <vector>

namespace quillet {

class StackAllocator {
  public:
    static constexpr std::size_t kChunkSize = 1 << 20;
    static constexpr std::size_t kAlignment = 16;

    struct Block {
        void* address = nullptr;  // null: refused
        std::size_t size = 0;     // the size rounded up to a multiple of 16
    };

    StackAllocator() = default;
    StackAllocator(const StackAllocator&) = delete;
    StackAllocator& operator=(const StackAllocator&) = delete;
    // Releases, with the same check as release().
    ~StackAllocator();

    // The calling thread's allocator: its worker slot's inside a pool.
    static StackAllocator& local();

    // A block of at least `size` bytes; refused (null) only when alignment
    // exceeds 16, which changes nothing.
    Block allocate(std::size_t size, std::size_t alignment = kAlignment);

    // Gives back the most recent live block; `size` is the size requested.
    void deallocate(void* address, std::size_t size);

    // Gives every chunk back to the general allocator; no block may be live.
    void release();

    // Inspection, for tests and benchmarks.
    int current_chunk() const { return current_; }
    std::size_t chunk_count() const { return bases_.size(); }
    std::size_t chunk_used(std::size_t chunk) const { return tops_[chunk] - bases_[chunk]; }
    std::size_t large_block_count() const { return large_.size(); }

  private:
    int current_ = -1;
    std::vector<std::byte*> bases_;
    std::vector<std::byte*> tops_;
    std::vector<void*> large_;
};

// StackAllocator::release() on the calling thread's allocator. A broadcast of
// the worker pool runs it for every worker.
void release_thread_stack_allocator();

// Asks ScratchVector to leave its values as the block held them: whatever an
// earlier frame wrote there, or indeterminate. For a caller that writes every
// element before it reads any, where filling first would be a wasted pass
// (a fill of the walks' tables cost a tenth of a turn solve).
struct Unfilled {
    explicit Unfilled() = default;
};
inline constexpr Unfilled kUnfilled{};

// A vector of n trivially copyable values in a block of the calling thread's
// StackAllocator, filled with one value or, given kUnfilled, not filled. It
// never grows, cannot be moved, and must be destroyed on the thread that made
// it, in reverse order of creation (a local variable in a walk's frame is).
template <class T>
class ScratchVector {
    static_assert(std::is_trivially_copyable_v<T> && alignof(T) <= StackAllocator::kAlignment);

  public:
    ScratchVector(std::size_t n, Unfilled) : allocator_(&StackAllocator::local()), size_(n) {
        data_ = static_cast<T*>(allocator_->allocate(n * sizeof(T), alignof(T)).address);
    }
    ScratchVector(std::size_t n, T fill) : ScratchVector(n, kUnfilled) {
        for (std::size_t i = 0; i < n; ++i) data_[i] = fill;
    }
    ~ScratchVector() { allocator_->deallocate(data_, size_ * sizeof(T)); }
    ScratchVector(const ScratchVector&) = delete;
    ScratchVector& operator=(const ScratchVector&) = delete;

    T* data() { return data_; }
    const T* data() const { return data_; }
    std::size_t size() const { return size_; }
    T& operator[](std::size_t i) { return data_[i]; }
    const T& operator[](std::size_t i) const { return data_[i]; }
    T* begin() { return data_; }
    T* end() { return data_ + size_; }
    const T* begin() const { return data_; }
    const T* end() const { return data_ + size_; }
    std::span<T> span() { return {data_, size_}; }
    std::span<const T> span() const { return {data_, size_}; }
    // Row r of a table of rows of `width` values.
    std::span<T> row(std::size_t r, std::size_t width) { return {data_ + r * width, width}; }
    std::span<const T> row(std::size_t r, std::size_t width) const {
        return {data_ + r * width, width};
    }

  private:
    StackAllocator* allocator_;
    T* data_;
    std::size_t size_;
};

}  // namespace quillet
