#pragma once
// The store's writer thread: it takes the frames the main thread ends and commits them to a
// backend whose commits may wait (a file on a slow, full or locked disk), in order, one
// transaction per batch. The main thread only hands frames over and reads a few atomics.
// Internal to the store.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/store.h"

namespace engine::detail {

/// A change of state of the writer, told to the main thread to put in the log.
struct WriterNews {
    bool failing = false;  ///< true: a commit was refused; false: commits land again
    std::string reason;    ///< for a refusal, the backend's words
};

class StoreWriter {
public:
    /// Starts the thread; it owns `backend` from here on, until the thread ends.
    StoreWriter(std::unique_ptr<StoreBackend> backend, std::chrono::milliseconds retry_first,
                std::chrono::milliseconds retry_longest);
    /// finish() with no time to wait, when it was not called before.
    ~StoreWriter();
    StoreWriter(const StoreWriter&) = delete;
    StoreWriter& operator=(const StoreWriter&) = delete;

    /// Hands over the frames up to `frame` (their changes, one per key) and returns an empty
    /// vector to gather the next ones in, with room already made when one can be recycled. When
    /// a batch still waits for the thread (has_room() is false), the frames are merged into it
    /// per key: both land in one transaction, whole. A batch the thread has taken is never
    /// changed.
    [[nodiscard]] std::vector<StoreChange> submit(std::vector<StoreChange> changes, std::uint64_t frame);
    /// True when no batch waits for the thread: a batch handed over now is taken as soon as the
    /// thread is free.
    [[nodiscard]] bool has_room() const;
    /// The last frame that is on disk; all before it are too.
    [[nodiscard]] std::uint64_t durable() const;
    /// True from a refused commit until the next one that lands.
    [[nodiscard]] bool failing() const;
    /// True when something for the main thread waits in take_news().
    [[nodiscard]] bool has_news() const;
    /// The changes of state since the last call, oldest first.
    [[nodiscard]] std::vector<WriterNews> take_news();
    /// Why the last commit was refused ("" when none was).
    [[nodiscard]] std::string last_error() const;
    /// Waits until frame `frame` is on disk, the thread ended, or `timeout` passed; true when
    /// the frame is on disk.
    bool wait_durable(std::uint64_t frame, std::chrono::milliseconds timeout);
    /// Lets the thread commit what it holds for at most `timeout`, then stops it: a batch still
    /// refused by then is dropped. When the backend does not return at all (a disk that hangs),
    /// the thread is left to end by itself and owns everything it needs until then. Safe to call
    /// twice.
    void finish(std::chrono::milliseconds timeout);

private:
    struct Shared;
    static void run(const std::shared_ptr<Shared>& shared);

    std::shared_ptr<Shared> shared_;
    std::thread thread_;
};

}  // namespace engine::detail
