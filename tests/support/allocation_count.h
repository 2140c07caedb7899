#pragma once
// Counts the heap allocations a piece of code makes. It replaces the global allocation
// functions for the whole test program, so exactly one file of each program includes it.

#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>

namespace allocation_count {
inline std::atomic<bool> counting{false};
inline std::atomic<long> allocations{0};

/// The allocations `run` makes, on any thread of the program.
inline long during(const std::function<void()>& run) {
    allocations = 0;
    counting = true;
    run();
    counting = false;
    return allocations.load();
}
}  // namespace allocation_count

// Kept out of line so that the compiler does not pair an inlined free with a new expression.
__attribute__((noinline)) void* operator new(std::size_t size) {
    if (allocation_count::counting.load(std::memory_order_relaxed)) {
        allocation_count::allocations.fetch_add(1, std::memory_order_relaxed);
    }
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
__attribute__((noinline)) void operator delete(void* p) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete(void* p, std::size_t) noexcept { std::free(p); }
