#pragma once
// The English-to-Simplified-Chinese dictionary. Every user-facing text is written in English and
// used as its own key; whatever has an entry shows in Chinese, everything else as written.
//
// A plain per-world object, not a scene object: it is reached before any scene has started
// (catalogue texts, kill read-outs) and it lives as long as its world. It starts empty;
// InitLanguage fills it, and a text looked up before the fill comes back as its English key.

#include <map>
#include <string>

namespace engine {
class World;
}

namespace game {

class LangMgr {
public:
    /// The world's one dictionary, created empty and in Chinese mode by the first call. The
    /// reference stays valid until the world goes.
    static LangMgr& Instance(engine::World& world);

    /// An empty dictionary in Chinese mode (the world's is made by Instance).
    LangMgr() = default;
    LangMgr(const LangMgr&) = delete;
    LangMgr& operator=(const LangMgr&) = delete;

    /// English key to Simplified Chinese text. Empty until init runs. Keys compare exactly:
    /// case, blanks and punctuation included.
    std::map<std::string, std::string> cn;
    /// English key to the same English text; the same keys as `cn` once filled.
    std::map<std::string, std::string> eng;
    /// Chinese mode. True from creation; nothing in the game changes it.
    bool isCn = true;

    /// Adds the fixed dictionary to both maps. A key a map already holds keeps its text, so a
    /// second call changes nothing.
    void init();

    /// The text to show for `key`: its entry in the map of the current mode, or `key` itself,
    /// unchanged, when there is none.
    [[nodiscard]] std::string getWord(const std::string& key) const;
};

}  // namespace game
