#pragma once
// The progress of a store that can be read but not written, or of one that could not be used at
// all: reads see it, every commit is refused for the same reason. Shared by the file store and
// the browser's.

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/store.h"

namespace engine::internal {

class ReadOnlyBackend final : public StoreBackend {
public:
    using ValueMap = std::map<std::string, StoreValue, std::less<>>;
    ReadOnlyBackend(ValueMap values, std::string where, std::string reason)
        : values_(std::move(values)), where_(std::move(where)), reason_(std::move(reason)) {}

    ValueMap load() override { return std::exchange(values_, {}); }
    bool commit(const std::vector<StoreChange>&) override { return false; }
    [[nodiscard]] std::string error() const override { return reason_; }
    [[nodiscard]] std::string where() const override { return where_; }
    [[nodiscard]] std::string read_only_reason() const override { return reason_; }

private:
    ValueMap values_;
    std::string where_;
    std::string reason_;
};

}  // namespace engine::internal
