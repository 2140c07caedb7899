#pragma once
// The English-to-Simplified-Chinese dictionary. Every user-facing text is written in English and
// used as its own key; whatever has an entry shows in Chinese, everything else as written.
//
// A plain process-wide object, not a scene object: it is reached before any scene has started
// (catalogue texts, kill read-outs) and it outlives every world of the process. It starts empty;
// InitLanguage fills it, and a text looked up before the fill comes back as its English key.

#include <map>
#include <string>

namespace game {

class LangMgr {
public:
    /// The one dictionary, created empty and in Chinese mode by the first call. The reference
    /// stays valid until the process ends.
    static LangMgr& Instance();

    /// Puts the dictionary back into its just-created state (both maps empty, Chinese mode).
    /// For tests only: the game never empties the dictionary, and a process that runs several
    /// worlds one after another (a test binary) would otherwise carry one world's fill into the
    /// next. References from Instance() stay valid.
    static void ResetForTests();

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

private:
    LangMgr() = default;
    LangMgr& operator=(LangMgr&&) = default;
};

}  // namespace game
