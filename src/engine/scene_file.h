#pragma once
// Scene and template files: JSON objects with name, tag, active, transform, children and
// components. A component is {"type": "Name", field: value, ...}; a field that refers to an
// object holds a path in the same file ("Root/Child"); a button's click holds bindings
// "Object.Handler".
//
// {"objects": [{"name": "Root", "tag": "", "active": true,
//               "transform": {"position": [0,0,0], "rotation": [0,0,0], "scale": [1,1,1]},
//               "components": [{"type": "Text", "text": "hello"}],
//               "children": [...]}]}
//
// This header is what other layers may read such a file with; building objects from one is the
// world's (engine/internal/scene_loader.h).

#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace engine {

/// The most a scene or template file may hold.
inline constexpr std::size_t kMaxJsonFileBytes = std::size_t{16} << 20;
/// How deep arrays and objects may nest in such a file. The parser keeps its own stack, but
/// copying, printing and comparing a value recurse once per level.
inline constexpr int kMaxJsonDepth = 1024;
/// How deep objects may nest under "children": every step of a frame, a look-up and a destroy
/// walks the tree by recursion.
inline constexpr int kMaxObjectDepth = 256;
// Each level of objects takes two levels of JSON (the object and its "children" list), and the
// deepest object still needs room for its components and their fields.
static_assert(kMaxJsonDepth >= 2 * kMaxObjectDepth + 16);

/// Reads and parses a JSON file (a regular file of at most kMaxJsonFileBytes); on failure
/// returns false with a message naming the file.
bool read_json_file(const std::string& path, nlohmann::json& out, std::string& error);

/// Parses `text` as read from `name`. On failure returns false with one line naming `name` and,
/// for a syntax error or nesting deeper than kMaxJsonDepth, the line and column ("NAME: line 3,
/// column 14: not valid JSON: ..."); `out` is then null.
bool parse_json_text(std::string_view text, std::string_view name, nlohmann::json& out, std::string& error);

}  // namespace engine
