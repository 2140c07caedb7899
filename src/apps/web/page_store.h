#pragma once
// The page's progress: the store's keys kept in the page's IndexedDB. The page's script reads
// them all before the game starts (index.html) and holds the progress lock (the Web Locks API),
// so a second tab of the game plays read-only and says that the first holds the progress. Each
// frame's writes go to IndexedDB as one transaction. A write the browser refuses (quota, private
// mode) is said once on the page and in the console by the script; from then on every commit is
// refused with the browser's reason, so the store counts the frames as unsaved and the game says
// so too.

#include <memory>

#include "engine/store.h"

namespace app::web {

/// The backend over what the page's script read (Module.sortieStored) and writes.
[[nodiscard]] std::unique_ptr<engine::StoreBackend> page_store_backend(engine::Log& log);

}  // namespace app::web
