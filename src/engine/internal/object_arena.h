#pragma once
// Internal to the engine: the storage of one world's objects.

#include <cstddef>
#include <vector>

namespace engine::detail {

/// False in the sanitizer builds: there every cell and table is a plain allocation of its own, so
/// that a use after free is still caught.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kPooledObjects = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool kPooledObjects = false;
#else
inline constexpr bool kPooledObjects = true;
#endif
#else
inline constexpr bool kPooledObjects = true;
#endif

/// Storage of `bytes` for a world's large tables: mapped pages of its own from 1 MiB up (given
/// back to the system at once when freed, whatever the C library's trim thresholds are at the
/// time), else operator new.
[[nodiscard]] void* allocate_table(std::size_t bytes);
void free_table(void* p, std::size_t bytes) noexcept;

/// An allocator for the world's per-object tables (its slots, its lists of roots), so that a
/// world of many objects hands their pages back while it dies, as its objects' do.
template <class T>
struct TableAllocator {
    using value_type = T;
    TableAllocator() = default;
    template <class U>
    TableAllocator(const TableAllocator<U>&) noexcept {}  // NOLINT: rebinding is implicit
    [[nodiscard]] T* allocate(std::size_t n) { return static_cast<T*>(allocate_table(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { free_table(p, n * sizeof(T)); }
    template <class U>
    bool operator==(const TableAllocator<U>&) const noexcept {
        return true;
    }
};

/// A list with an entry per object of a scene (its roots while it is built, the handles woken).
template <class T>
using Table = std::vector<T, TableAllocator<T>>;

/// Cells of one size for one world's objects, handed out and taken back by the world, and given
/// back to the system as a few large blocks when the world goes. A scene of many objects is
/// then torn down without a free per object, and its pages are returned while the world dies
/// rather than whenever the C library next trims its heap, so a world's teardown costs the
/// same per object whatever its size. Large blocks ask for huge pages: a million objects fault
/// in about a hundred pages instead of tens of thousands. A cell given back is kept for the
/// world's next object; the blocks go only with the world.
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
