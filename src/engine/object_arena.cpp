#include "engine/internal/object_arena.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <utility>

#include <sys/mman.h>

namespace engine::detail {

namespace arena {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
// Blocks below this come from operator new: a world of a few objects maps nothing of its own.
constexpr std::size_t kMapFrom = std::size_t{1} << 20;
constexpr std::size_t kLargestBlock = std::size_t{32} << 20;
constexpr std::size_t kFirstCells = 32;

std::size_t round_up(std::size_t n, std::size_t to) { return (n + to - 1) / to * to; }

// A mapping of `bytes` (a multiple of kHugePage) that starts on a huge-page boundary, so that
// all of it can be backed by huge pages; null when the system has no room.
void* map_aligned(std::size_t bytes) {
    const std::size_t span = bytes + kHugePage;
    void* raw = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = round_up(start, kHugePage);
    if (aligned > start) ::munmap(raw, aligned - start);
    const std::uintptr_t tail = aligned + bytes;
    if (start + span > tail) ::munmap(reinterpret_cast<void*>(tail), start + span - tail);
    // Advice only: where huge pages are off, the block is served in small ones.
    ::madvise(reinterpret_cast<void*>(aligned), bytes, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(aligned);
}

}  // namespace arena

using arena::kFirstCells;
using arena::kHugePage;
using arena::kLargestBlock;
using arena::kMapFrom;
using arena::map_aligned;
using arena::round_up;

ObjectArena::ObjectArena(std::size_t cell_size, std::size_t cell_align)
    : cell_(round_up(std::max(cell_size, sizeof(FreeCell)), std::max(cell_align, alignof(FreeCell)))),
      align_(std::max(cell_align, alignof(FreeCell))) {}

ObjectArena::~ObjectArena() {
    for (const Block& b : blocks_) {
        if (b.mapped) {
            ::munmap(b.base, b.bytes);
        } else {
            ::operator delete(b.base, std::align_val_t{align_});
        }
    }
}

void* allocate_table(std::size_t bytes) {
    if (kPooledObjects && bytes >= kMapFrom) {
        void* p = map_aligned(round_up(bytes, kHugePage));
        if (p == nullptr) throw std::bad_alloc();
        return p;
    }
    return ::operator new(bytes);
}

void free_table(void* p, std::size_t bytes) noexcept {
    if (kPooledObjects && bytes >= kMapFrom) {
        ::munmap(p, round_up(bytes, kHugePage));
        return;
    }
    ::operator delete(p);
}

void* ObjectArena::take() {
    if (!kPooledObjects) return ::operator new(cell_, std::align_val_t{align_});
    if (free_ != nullptr) return std::exchange(free_, free_->next);
    if (fresh_ == fresh_end_) grow();
    void* cell = fresh_;
    fresh_ += cell_;
    return cell;
}

void ObjectArena::give(void* cell) noexcept {
    if (!kPooledObjects) {
        ::operator delete(cell, std::align_val_t{align_});
        return;
    }
    // Last in, first out: the next object takes the cell whose lines are still in the cache.
    free_ = ::new (cell) FreeCell{free_};
}

void ObjectArena::grow() {
    // Each block doubles the arena, so a world of n objects asks for O(log n) blocks.
    const std::size_t held = blocks_.empty() ? 0 : blocks_.back().bytes;
    std::size_t bytes = std::max(kFirstCells * cell_, std::min(held * 2, kLargestBlock));
    blocks_.reserve(blocks_.size() + 1);  // no block is lost to a failed push_back below
    Block block{nullptr, bytes, false};
    if (bytes >= kMapFrom) {
        block.bytes = round_up(bytes, kHugePage);
        block.base = map_aligned(block.bytes);
        if (block.base == nullptr) throw std::bad_alloc();
        block.mapped = true;
    } else {
        block.base = ::operator new(bytes, std::align_val_t{align_});
    }
    blocks_.push_back(block);
    fresh_ = static_cast<char*>(block.base);
    fresh_end_ = fresh_ + block.bytes / cell_ * cell_;
}

}  // namespace engine::detail
