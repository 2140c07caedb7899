#pragma once
// A SQLite file system for the store's tests: it hands every call to the default one and, when
// told, behaves like a disk in trouble (a read-only file or folder, a full disk, a slow or hung
// sync). It works the same for root, whom file modes do not stop. A store opens through it with
// StoreSettings::vfs = kFaultVfsName.

#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>
#include <thread>

namespace store_test {

inline constexpr const char* kFaultVfsName = "sortie-test-faults";

struct DiskFaults {
    /// Database files open for reading only, as a file of mode 0444 does.
    std::atomic<bool> read_only_file{false};
    /// No file may be made or removed beside the database (its -wal and -shm included).
    std::atomic<bool> read_only_folder{false};
    /// Every write is refused, as on a disk with no room left.
    std::atomic<bool> full{false};
    /// Each sync takes this long.
    std::atomic<int> sync_delay_us{0};
    /// Syncs wait while this is true, as on a disk that hangs.
    std::atomic<bool> hold_syncs{false};
    /// Syncs that started (to tell that a commit reached the disk).
    std::atomic<int> syncs{0};
    /// Files open through this file system right now.
    std::atomic<int> open_files{0};

    void clear() {
        read_only_file = false;
        read_only_folder = false;
        full = false;
        sync_delay_us = 0;
        hold_syncs = false;
    }
};

namespace fault_vfs_detail {

struct FaultFile {
    sqlite3_file base;
    const char* name;  // valid until xClose, as SQLite promises
};
// The default file system's own file follows ours, aligned for anything it may hold.
inline constexpr std::size_t real_offset =
    (sizeof(FaultFile) + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) * alignof(std::max_align_t);

inline DiskFaults& faults() {
    static DiskFaults instance;
    return instance;
}
inline sqlite3_vfs*& root() {
    static sqlite3_vfs* vfs = nullptr;
    return vfs;
}
inline sqlite3_file* real(sqlite3_file* file) {
    return reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + real_offset);
}
inline bool exists(const std::string& name) { return ::access(name.c_str(), F_OK) == 0; }

inline int x_close(sqlite3_file* f) {
    sqlite3_file* r = real(f);
    const int rc = r->pMethods->xClose(r);
    --faults().open_files;
    return rc;
}
inline int x_read(sqlite3_file* f, void* buffer, int amount, sqlite3_int64 offset) {
    return real(f)->pMethods->xRead(real(f), buffer, amount, offset);
}
inline int x_write(sqlite3_file* f, const void* buffer, int amount, sqlite3_int64 offset) {
    if (faults().full) return SQLITE_FULL;
    return real(f)->pMethods->xWrite(real(f), buffer, amount, offset);
}
inline int x_truncate(sqlite3_file* f, sqlite3_int64 size) {
    sqlite3_int64 now = 0;
    if (faults().full && real(f)->pMethods->xFileSize(real(f), &now) == SQLITE_OK && size > now) return SQLITE_FULL;
    return real(f)->pMethods->xTruncate(real(f), size);
}
inline int x_sync(sqlite3_file* f, int flags) {
    ++faults().syncs;
    while (faults().hold_syncs) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (const int delay = faults().sync_delay_us; delay > 0)
        std::this_thread::sleep_for(std::chrono::microseconds(delay));
    return real(f)->pMethods->xSync(real(f), flags);
}
inline int x_file_size(sqlite3_file* f, sqlite3_int64* size) { return real(f)->pMethods->xFileSize(real(f), size); }
inline int x_lock(sqlite3_file* f, int level) { return real(f)->pMethods->xLock(real(f), level); }
inline int x_unlock(sqlite3_file* f, int level) { return real(f)->pMethods->xUnlock(real(f), level); }
inline int x_check_reserved(sqlite3_file* f, int* out) { return real(f)->pMethods->xCheckReservedLock(real(f), out); }
inline int x_file_control(sqlite3_file* f, int op, void* arg) {
    return real(f)->pMethods->xFileControl(real(f), op, arg);
}
inline int x_sector_size(sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); }
inline int x_device(sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); }
inline int x_shm_map(sqlite3_file* f, int page, int size, int extend, void volatile** out) {
    // The default file system makes the -shm file itself, out of our sight.
    const auto* file = reinterpret_cast<FaultFile*>(f);
    if (faults().read_only_folder && file->name != nullptr && !exists(std::string(file->name) + "-shm")) {
        return SQLITE_CANTOPEN;
    }
    return real(f)->pMethods->xShmMap(real(f), page, size, extend, out);
}
inline int x_shm_lock(sqlite3_file* f, int offset, int n, int flags) {
    return real(f)->pMethods->xShmLock(real(f), offset, n, flags);
}
inline void x_shm_barrier(sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); }
inline int x_shm_unmap(sqlite3_file* f, int remove) { return real(f)->pMethods->xShmUnmap(real(f), remove); }
inline int x_fetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** out) {
    return real(f)->pMethods->xFetch(real(f), offset, amount, out);
}
inline int x_unfetch(sqlite3_file* f, sqlite3_int64 offset, void* p) {
    return real(f)->pMethods->xUnfetch(real(f), offset, p);
}

inline const sqlite3_io_methods methods = {
    3,          x_close,       x_read,           x_write,        x_truncate,    x_sync,   x_file_size,
    x_lock,     x_unlock,      x_check_reserved, x_file_control, x_sector_size, x_device, x_shm_map,
    x_shm_lock, x_shm_barrier, x_shm_unmap,      x_fetch,        x_unfetch,
};

inline int x_open(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* out_flags) {
    auto* ours = reinterpret_cast<FaultFile*>(file);
    ours->base.pMethods = nullptr;
    ours->name = name;
    sqlite3_file* r = real(file);
    r->pMethods = nullptr;
    if (faults().read_only_folder && (flags & SQLITE_OPEN_CREATE) != 0 && name != nullptr && !exists(name)) {
        return SQLITE_CANTOPEN;
    }
    int use = flags;
    if (faults().read_only_file && (flags & SQLITE_OPEN_MAIN_DB) != 0 && (flags & SQLITE_OPEN_READWRITE) != 0) {
        use = (flags & ~(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) | SQLITE_OPEN_READONLY;
    }
    const int rc = root()->xOpen(root(), name, r, use, out_flags);
    if (rc != SQLITE_OK) {
        if (r->pMethods != nullptr) r->pMethods->xClose(r);
        return rc;
    }
    ours->base.pMethods = &methods;
    ++faults().open_files;
    return SQLITE_OK;
}
inline int x_delete(sqlite3_vfs*, const char* name, int sync_dir) {
    if (faults().read_only_folder) return SQLITE_IOERR_DELETE;
    return root()->xDelete(root(), name, sync_dir);
}
inline int x_access(sqlite3_vfs*, const char* name, int flags, int* out) {
    return root()->xAccess(root(), name, flags, out);
}
inline int x_full_pathname(sqlite3_vfs*, const char* name, int size, char* out) {
    return root()->xFullPathname(root(), name, size, out);
}

}  // namespace fault_vfs_detail

/// The faults of the test file system, registered under kFaultVfsName on first use.
inline DiskFaults& fault_vfs() {
    using namespace fault_vfs_detail;
    static const bool registered = [] {
        root() = sqlite3_vfs_find(nullptr);
        static sqlite3_vfs vfs = *root();
        vfs.zName = kFaultVfsName;
        vfs.szOsFile = static_cast<int>(real_offset) + root()->szOsFile;
        vfs.pNext = nullptr;
        vfs.xOpen = x_open;
        vfs.xDelete = x_delete;
        vfs.xAccess = x_access;
        vfs.xFullPathname = x_full_pathname;
        return sqlite3_vfs_register(&vfs, 0) == SQLITE_OK;
    }();
    (void)registered;
    return faults();
}

}  // namespace store_test
