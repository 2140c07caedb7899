#include "engine/store.h"

#include "engine/log.h"
#include "engine/internal/store_writer.h"
#include "engine/text.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <utility>

namespace engine {

namespace fs = std::filesystem;

namespace {

using ValueMap = std::map<std::string, StoreValue, std::less<>>;

class MemoryBackend final : public StoreBackend {
public:
    ValueMap load() override { return values_; }

    bool commit(const std::vector<StoreChange>& changes) override {
        for (const auto& [key, value] : changes) {
            if (value) {
                values_.insert_or_assign(key, *value);
            } else if (auto it = values_.find(key); it != values_.end()) {
                values_.erase(it);
            }
        }
        return true;
    }

    [[nodiscard]] std::string where() const override { return "memory"; }

private:
    ValueMap values_;
};

// The text a 32-bit integer is written as in decimal, and nothing else: an optional minus sign
// and digits without a leading zero. Only such a text turns back into the same text, so reading
// it as an integer loses nothing.
std::optional<std::int32_t> decimal_integer(std::string_view text) {
    std::string_view digits = text;
    const bool negative = !digits.empty() && digits.front() == '-';
    if (negative) digits.remove_prefix(1);
    if (digits.empty() || digits.size() > 10) return std::nullopt;
    if (digits.front() == '0' && (digits.size() > 1 || negative)) return std::nullopt;
    std::int64_t value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (negative) value = -value;
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(value);
}

// A stored text as a log line shows it: quoted, control bytes escaped, long ones cut.
std::string shown_text(std::string_view text) {
    constexpr std::size_t longest = 40;
    std::string quoted;
    for (const char c : text.substr(0, longest)) {
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return "\"" + escape_controls(quoted) + (text.size() > longest ? "\"..." : "\"");
}

}  // namespace

std::string SaveReport::message() const {
    if (saved()) return {};
    return "progress: " + std::to_string(unsaved_frames) + (unsaved_frames == 1 ? " frame" : " frames") +
           " of writes could not be saved to " + where + ": " + reason;
}

// ---- Store -------------------------------------------------------------------------------------

Store::Store() : Store(memory_backend()) {}

Store::Store(std::unique_ptr<StoreBackend> backend, Log* log, StoreSettings settings)
    : log_(log), settings_(std::move(settings)), backend_(std::move(backend)) {
    if (!backend_) backend_ = memory_backend();
    values_ = backend_->load();
    where_ = backend_->where();
    read_only_reason_ = backend_->read_only_reason();
    if (backend_->commits_wait()) {
        writer_ =
            std::make_unique<detail::StoreWriter>(std::move(backend_), settings_.retry_first, settings_.retry_longest);
    }
}

Store::~Store() { close(); }

std::int32_t Store::get_int(std::string_view key, std::int32_t fallback) const {
    return find_int(key).value_or(fallback);
}

std::string Store::get_string(std::string_view key, std::string_view fallback) const {
    if (auto text = find_string(key)) return std::move(*text);
    return std::string(fallback);
}

bool Store::has_key(std::string_view key) const { return values_.find(key) != values_.end(); }

std::optional<StoreValue> Store::find(std::string_view key) const {
    const auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

std::optional<std::int32_t> Store::find_int(std::string_view key) const {
    const auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    if (const auto* number = std::get_if<std::int32_t>(&it->second)) return *number;
    if (auto number = decimal_integer(std::get<std::string>(it->second))) return number;
    report_wrong_kind(it->first, it->second);
    return std::nullopt;
}

std::optional<std::string> Store::find_string(std::string_view key) const {
    const auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    if (const auto* text = std::get_if<std::string>(&it->second)) return *text;
    report_wrong_kind(it->first, it->second);
    return std::nullopt;
}

void Store::report_wrong_kind(std::string_view key, const StoreValue& found) const {
    if (log_ == nullptr || wrong_kind_reported_.find(key) != wrong_kind_reported_.end()) return;
    wrong_kind_reported_.emplace(key);
    if (const auto* text = std::get_if<std::string>(&found)) {
        log_->write("store: key \"" + std::string(key) + "\" holds the text " + shown_text(*text) +
                    ", which is not an integer; its integer reads give their default");
    } else {
        log_->write("store: key \"" + std::string(key) + "\" holds the integer " +
                    std::to_string(std::get<std::int32_t>(found)) + ", not a text; its text reads give their default");
    }
}

bool KeyDeclaration::covers(std::string_view key) const {
    if (!indexed) return key == name;
    if (!key.starts_with(name)) return false;
    const std::string_view index = key.substr(name.size());
    if (index.empty() || (index.size() > 1 && index.front() == '0')) return false;
    return std::all_of(index.begin(), index.end(), [](char c) { return c >= '0' && c <= '9'; });
}

void Store::set_int(std::string_view key, std::int32_t value) {
    if (auto it = values_.find(key); it != values_.end()) {
        it->second = value;
    } else {
        values_.emplace(std::string(key), value);
    }
    record(key, StoreValue(value));
}

void Store::set_string(std::string_view key, std::string_view value) {
    if (auto it = values_.find(key); it != values_.end()) {
        it->second = std::string(value);
    } else {
        values_.emplace(std::string(key), std::string(value));
    }
    record(key, StoreValue(std::string(value)));
}

void Store::delete_key(std::string_view key) {
    if (auto it = values_.find(key); it != values_.end()) values_.erase(it);
    // Recorded even when memory has no such key: the file may hold a row that was skipped at
    // load, and a delete must reach it too.
    record(key, std::nullopt);
}

void Store::record(std::string_view key, std::optional<StoreValue> value) {
    fresh_writes_ = true;
    // A key written anew may be named again should it again hold the wrong kind.
    if (!wrong_kind_reported_.empty()) {
        if (auto it = wrong_kind_reported_.find(key); it != wrong_kind_reported_.end()) wrong_kind_reported_.erase(it);
    }
    // One change per key: the last write wins, so a key written every frame while the backend
    // refuses commits does not pile up.
    auto it = pending_index_.find(key);
    if (it != pending_index_.end() && it->second.gathering == gathering_) {
        pending_[it->second.index].second = std::move(value);
        return;
    }
    if (it == pending_index_.end()) it = pending_index_.emplace(std::string(key), PendingSlot{}).first;
    it->second.index = pending_.size();
    it->second.gathering = gathering_;
    pending_.emplace_back(it->first, std::move(value));
    pending_slots_.push_back(&it->second);
}

bool Store::commit() {
    if (writer_ != nullptr && writer_->has_news()) drain_writer_news();
    if (fresh_writes_) {
        ++last_frame_;
        fresh_writes_ = false;
    }
    // A closed store keeps its writes in memory only.
    if (closed_) return durable_frame() == last_frame_;
    if (writer_ != nullptr) {
        // What the writer had said before this frame is handed over: a refusal of this very
        // frame, which the writer may reach before this function returns, is next frame's news.
        const bool failing = writer_->failing();
        if (!pending_.empty()) {
            // The frame joins the frames not handed over yet; this thread alone touches them,
            // so a frame that ends while the writer is busy costs no lock and no traffic
            // between processor cores.
            if (outbox_.empty()) {
                std::swap(outbox_, pending_);
                for (std::size_t i = 0; i < pending_slots_.size(); ++i) {
                    pending_slots_[i]->outbox_index = i;
                    pending_slots_[i]->outbox_round = outbox_round_;
                }
            } else {
                for (std::size_t i = 0; i < pending_.size(); ++i) {
                    PendingSlot& slot = *pending_slots_[i];
                    if (slot.outbox_round == outbox_round_) {
                        outbox_[slot.outbox_index].second = std::move(pending_[i].second);
                    } else {
                        slot.outbox_index = outbox_.size();
                        slot.outbox_round = outbox_round_;
                        outbox_.push_back(std::move(pending_[i]));
                    }
                }
            }
            pending_.clear();
            pending_slots_.clear();
            ++gathering_;
            outbox_frame_ = last_frame_;
        }
        if (!outbox_.empty() && writer_->has_room()) hand_over();
        return !failing;
    }
    if (pending_.empty()) return true;
    if (!backend_->commit(pending_)) {
        last_error_ = backend_->error();
        return false;
    }
    durable_frame_ = last_frame_;
    pending_.clear();
    pending_slots_.clear();
    ++gathering_;
    return true;
}

void Store::hand_over() {
    const std::size_t size = outbox_.size();
    outbox_ = writer_->submit(std::move(outbox_), outbox_frame_);
    // The next frames likely write as much: one allocation instead of a growing vector.
    if (outbox_.capacity() < size) outbox_.reserve(size);
    ++outbox_round_;
}

std::uint64_t Store::durable_frame() const { return writer_ != nullptr ? writer_->durable() : durable_frame_; }

bool Store::idle() const {
    // After close nothing is on its way any more: what did not land was dropped.
    if (writer_ == nullptr || closed_) return true;
    return outbox_.empty() && writer_->durable() >= outbox_frame_;
}

bool Store::wait_idle(std::chrono::milliseconds timeout) {
    if (idle()) return true;
    if (!outbox_.empty()) hand_over();
    writer_->wait_durable(outbox_frame_, timeout);
    return idle();
}

SaveReport Store::unsaved() const {
    SaveReport report;
    report.unsaved_frames = last_frame_ - durable_frame();
    report.where = where_;
    if (report.unsaved_frames == 0) return report;
    if (!read_only_reason_.empty()) {
        report.reason = read_only_reason_;
    } else {
        report.reason = writer_ != nullptr ? writer_->last_error() : last_error_;
    }
    return report;
}

SaveReport Store::close(std::chrono::milliseconds timeout) {
    if (closed_) return final_report_;
    closed_ = true;
    if (writer_ != nullptr) {
        if (!outbox_.empty()) hand_over();
        writer_->finish(timeout);
        drain_writer_news();
    }
    final_report_ = unsaved();
    if (!final_report_.saved()) {
        if (final_report_.reason.empty()) {
            final_report_.reason =
                "they were still on their way to the disk after " + std::to_string(timeout.count()) + " ms";
        }
        if (log_ != nullptr) log_->write(final_report_.message());
    }
    return final_report_;
}

void Store::drain_writer_news() {
    for (const detail::WriterNews& news : writer_->take_news()) {
        if (log_ == nullptr) continue;
        if (news.failing) {
            log_->write("store: cannot write to " + where_ + ": " + news.reason +
                        "; this run's writes are kept and retried");
        } else {
            log_->write("store: writes reach " + where_ + " again");
        }
    }
}

std::unique_ptr<StoreBackend> Store::memory_backend() { return std::make_unique<MemoryBackend>(); }

fs::path Store::default_path() {
    // Relative values are invalid by the XDG rules and are ignored.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg && fs::path(xdg).is_absolute()) {
        return fs::path(xdg) / "sortie" / "progress.db";
    }
    std::string home;
    if (const char* env = std::getenv("HOME"); env && *env) {
        home = env;
    } else {
        passwd entry{};
        passwd* found = nullptr;
        char buffer[4096];
        if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_dir) {
            home = found->pw_dir;
        }
    }
    // No home at all: the working folder is the only place left.
    const fs::path root = home.empty() ? fs::path(".") : fs::path(home);
    return root / ".local" / "share" / "sortie" / "progress.db";
}

std::string Store::choose_path(const std::optional<std::string>& option) {
    // An empty value counts as not given (`SORTIE_STORE= sortie ...` clears the variable).
    if (option && !option->empty()) return *option;
    if (const char* env = std::getenv("SORTIE_STORE"); env && *env) return env;
    return default_path().string();
}

}  // namespace engine
