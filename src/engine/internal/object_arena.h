#pragma once
// Internal to the engine: the storage of one world's objects.

#include <cstddef>
#include <vector>

namespace engine::detail {

/// Cells of one size for one world's objects, handed out and taken back by the world, and given
/// back to the system as a few large blocks when the world goes. A scene of many objects is
/// then torn down without a free per object, and its pages are returned while the world dies
/// rather than whenever the C library next trims its heap, so a world's teardown costs the
/// same per object whatever its size. Large blocks ask for huge pages: a million objects fault
/// in a few hundred pages instead of tens of thousands.
///
/// In the sanitizer builds every cell is a plain allocation of its own, so that a use after an
/// object's death is still caught there.
class ObjectArena {
public:
    ObjectArena(std::size_t cell_size, std::size_t cell_align);
    ~ObjectArena();
    ObjectArena(const ObjectArena&) = delete;
    ObjectArena& operator=(const ObjectArena&) = delete;

    /// Room for one cell, uninitialised; throws std::bad_alloc when there is none.
    [[nodiscard]] void* take();
    /// Takes back a cell from take() whose object has been destroyed.
    void give(void* cell) noexcept;

private:
    struct Block {
        void* base;
        std::size_t bytes;
        bool mapped;  ///< from mmap, else from operator new
    };
    struct FreeCell {
        FreeCell* next;
    };
    void grow();

    std::size_t cell_;
    std::size_t align_;
    std::vector<Block> blocks_;
    FreeCell* free_ = nullptr;
    char* fresh_ = nullptr;  ///< the never used cells of the newest block begin here
    char* fresh_end_ = nullptr;
};

}  // namespace engine::detail
