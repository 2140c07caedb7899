#pragma once
// One log sink shared by several logs: the program opens its sink (standard error or --log
// PATH) once, and each world's log (one per scenario file) writes through to it.

#include <memory>

#include "engine/log.h"

namespace engine {

/// A sink that passes every line on to `target`, which it keeps alive.
[[nodiscard]] std::unique_ptr<LogSink> forward_to(std::shared_ptr<LogSink> target);

}  // namespace engine
