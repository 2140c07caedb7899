// The browser build's store files. A page has no file system that outlives it, so a store
// named by a path is never opened there: its progress is kept in memory for the run, said in
// the log, and every frame of writes counts as unsaved, as for a native file that cannot be used.

#include "engine/internal/read_only_backend.h"
#include "engine/log.h"
#include "engine/store.h"

namespace engine {

namespace {

constexpr const char* kNoFiles = "the browser build keeps no store files";

}  // namespace

std::unique_ptr<StoreBackend> Store::sqlite_backend(const std::filesystem::path& path, Log& log,
                                                    const StoreSettings&) {
    log.write("store: cannot use " + path.string() + ": " + kNoFiles);
    return nullptr;
}

std::unique_ptr<Store> Store::open(const std::string& path, Log& log, const StoreSettings& settings) {
    if (path == ":memory:") return std::make_unique<Store>(memory_backend(), &log, settings);
    log.write("store: cannot use " + path + ": " + kNoFiles);
    log.write("store: keeping progress in memory for this run; it will not be saved");
    return std::make_unique<Store>(
        std::make_unique<internal::ReadOnlyBackend>(internal::ReadOnlyBackend::ValueMap{}, path,
                                                    std::string("the file could not be used: ") + kNoFiles),
        &log, settings);
}

}  // namespace engine
