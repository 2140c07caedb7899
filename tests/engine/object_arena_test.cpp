// The storage of a world's objects and tables: cells that never overlap, whatever block they
// come from; cells given back are taken again; and a world whose objects come and go across
// many blocks still finds each of them by handle.

#include "engine/internal/object_arena.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/fixtures/world_rig.h"
#include "engine/world.h"

namespace {

using engine::GameObject;
using engine::detail::ObjectArena;

// Enough cells of this size to fill the small blocks and several mapped ones.
constexpr std::size_t kArenaCell = 200;
constexpr std::size_t kArenaAlign = 64;
constexpr std::size_t kArenaCells = 40'000;

TEST(ObjectArena, CellsFromEveryBlockAreAlignedAndKeepTheirOwnBytes) {
    ObjectArena arena(kArenaCell, kArenaAlign);
    std::vector<unsigned char*> cells;
    for (std::size_t i = 0; i < kArenaCells; ++i) {
        auto* c = static_cast<unsigned char*>(arena.take());
        ASSERT_EQ(reinterpret_cast<std::uintptr_t>(c) % kArenaAlign, 0u) << "cell " << i;
        std::memset(c, static_cast<int>(i % 251), kArenaCell);
        cells.push_back(c);
    }
    for (std::size_t i = 0; i < kArenaCells; ++i) {
        const auto want = static_cast<unsigned char>(i % 251);
        // First and last byte: a cell that overlaps its neighbour or runs past its block shows here.
        ASSERT_EQ(cells[i][0], want) << "cell " << i;
        ASSERT_EQ(cells[i][kArenaCell - 1], want) << "cell " << i;
    }
    for (unsigned char* c : cells) arena.give(c);
}

TEST(ObjectArena, AGivenCellIsTakenAgainBeforeAFreshOne) {
    if (!engine::detail::kPooledObjects) GTEST_SKIP() << "every cell is a plain allocation in this build";
    ObjectArena arena(kArenaCell, alignof(std::max_align_t));
    void* a = arena.take();
    void* b = arena.take();
    void* c = arena.take();
    arena.give(b);
    arena.give(a);
    EXPECT_EQ(arena.take(), a);
    EXPECT_EQ(arena.take(), b);
    void* fresh = arena.take();
    EXPECT_NE(fresh, a);
    EXPECT_NE(fresh, b);
    EXPECT_NE(fresh, c);
    for (void* p : {a, b, c, fresh}) arena.give(p);
}

TEST(ObjectArena, ATableKeepsItsEntriesAsItGrowsIntoMappedPagesAndBack) {
    engine::detail::Table<std::uint64_t> table;
    for (std::uint64_t i = 0; i < 400'000; ++i) table.push_back(i * 7);  // several MiB, moved at each growth
    for (std::uint64_t i = 0; i < table.size(); ++i) ASSERT_EQ(table[i], i * 7) << i;
    table.resize(10);
    table.shrink_to_fit();  // back to operator new from a mapping
    ASSERT_EQ(table.size(), 10u);
    for (std::uint64_t i = 0; i < 10; ++i) EXPECT_EQ(table[i], i * 7);
}

TEST(ObjectArena, AWorldFindsEachObjectByHandleWhileObjectsComeAndGoAcrossBlocks) {
    engine_test::Rig r;
    constexpr int kFirst = 12'000;
    std::vector<engine::Handle> first;
    for (int i = 0; i < kFirst; ++i) {
        GameObject& o = r.world.create("first" + std::to_string(i));
        if (i % 1000 == 0) o.add<engine_test::Recorder>(r.journal);
        first.push_back(o.handle());
    }
    for (int i = 0; i < kFirst; i += 2) r.world.destroy(*r.world.resolve(first[i]));
    r.world.tick(0.02);
    // The freed cells are taken again: a dead handle must not find the newcomer in its cell.
    std::vector<engine::Handle> second;
    for (int i = 0; i < kFirst; ++i) second.push_back(r.world.create("second" + std::to_string(i)).handle());
    for (int i = 0; i < kFirst; ++i) {
        GameObject* o = r.world.resolve(first[i]);
        if (i % 2 == 0) {
            ASSERT_EQ(o, nullptr) << "first" << i;
        } else {
            ASSERT_NE(o, nullptr) << "first" << i;
            ASSERT_EQ(o->name(), "first" + std::to_string(i));
        }
    }
    for (int i = 0; i < kFirst; ++i) {
        GameObject* o = r.world.resolve(second[i]);
        ASSERT_NE(o, nullptr) << "second" << i;
        ASSERT_EQ(o->name(), "second" + std::to_string(i));
    }
}

}  // namespace
