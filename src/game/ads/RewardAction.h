#pragma once
// A reward action (a parameterless callback that the command bridge runs when the host reports
// success) and the slot that holds the pending one.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace game {

using RewardAction = std::function<void()>;

/// A slot of the bridge: empty, or the action of the last request that wrote it, plus any
/// handlers added beside it. Running it runs what it holds, in the order it was put there.
class ActionSlot {
public:
    /// Names a handler added with `add`, for `remove`; 0 names none.
    using Token = std::uint64_t;

    /// The slot holds `action` alone (nothing, for an empty function), whatever it held before.
    void set(RewardAction action) {
        handlers_.clear();
        if (action) handlers_.push_back({next_++, std::move(action)});
    }
    /// Adds a handler beside what the slot holds; 0 (and nothing added) for an empty function.
    Token add(RewardAction action) {
        if (!action) return 0;
        handlers_.push_back({next_, std::move(action)});
        return next_++;
    }
    /// Removes the handler `token` names; false when the slot no longer holds it.
    bool remove(Token token) {
        for (auto it = handlers_.begin(); it != handlers_.end(); ++it) {
            if (it->token == token) {
                handlers_.erase(it);
                return true;
            }
        }
        return false;
    }
    void clear() { handlers_.clear(); }
    [[nodiscard]] bool empty() const { return handlers_.empty(); }
    [[nodiscard]] std::size_t size() const { return handlers_.size(); }

    /// Empties the slot, then runs what it held. Emptying first means that what the action asks
    /// for on this same slot (a new request parks a new action) stays parked for its own answer,
    /// and a result that arrives while the action runs cannot run it a second time.
    void run() {
        std::vector<Handler> held = std::move(handlers_);
        handlers_.clear();
        for (Handler& h : held) h.action();
    }

private:
    struct Handler {
        Token token;
        RewardAction action;
    };
    std::vector<Handler> handlers_;
    Token next_ = 1;
};

}  // namespace game
