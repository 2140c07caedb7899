#include "game/app/LangMgr.h"

#include "engine/world.h"

#include <string_view>

namespace game {

namespace {

struct Entry {
    std::string_view english;
    std::string_view chinese;
};

// The fixed dictionary. Every character counts: "Are you sure ? " ends with a blank, the score
// labels are padded to line their colons up (and their Chinese pads differ by design), the
// apostrophe in "It’s" is U+2019, and the Chinese punctuation is full width.
constexpr Entry kDictionary[] = {
    {"Weapon Store", "武器库"},
    {"Video Ads", "观看视频"},
    {"Level 01", "关卡 01"},
    {"Level 02", "关卡 02"},
    {"Level 03", "关卡 03"},
    {"Price", "价格"},
    {"Shotgun", "散弹枪"},
    {"Body Shot", "射击身体"},
    {"Head Shot", "射击头部"},
    {"AK47", "AK47"},
    {"M4", "M4"},
    {"MP5", "MP5"},
    {"Level Selection", "选择关卡"},
    {"Video Ads Unlock Level", "观看广告解锁关卡"},
    {"Sniper", "狙击步枪"},
    {"SELECTED", "选择"},
    {"AVAILABLE", "已解锁"},
    {"Locked", "锁定"},
    {"Objective", "目标"},
    {"Tap to Continue", "点击继续"},
    {"SUCCESSFUL", "游戏胜利"},
    {"Exit", "退出"},
    {"Are you sure ? ", "您确定吗？"},
    {"Congratulations Next Level Is Unlock For Play", "恭喜，解锁下一关"},
    {"Your are the only commado in industrial area.", "你是工业园区中唯一的幸存者"},
    {"In this sniper mode time is short find target and take a right shot.",
     "在这个狙击模式时间很短，找到目标，并快速狙击"},
    {"Kill all enemy soldiers, but be careful of mine on the way", "杀死所有敌军士兵，但路上要小心"},
    {"Oh Shit!!! No weapon, Find gun and eliminate all target", "哦，糟糕！！！没有武器，找到枪，消灭所有目标"},
    {"You are sniper shooter, eliminate all target silently", "你是狙击手，安静地消灭所有目标"},
    {"Badly injured, find some health box before get into soldier war", "伤势严重，参战前先找些医疗箱"},
    {"Use grenade to eliminate all soldier", "使用手榴弹消灭所有敌军士兵"},
    {"It’s sniper killing time", "狙击手杀戮时间到了"},
    {"Use your sharp mind to find a way to eliminate all soldiers, with premium weapon",
     "使用你的敏锐的头脑找到一种方法来消灭所有的士兵"},
    {"Use Rifle M4 to clean boundary terrorists", "用M4步枪清理周围敌人"},
    {"You have to do action in time as far as enemies got alerted. Purchase powerful weapons to defeat them",
     "你必须及时采取行动，以防敌人受到警告。购买强大的武器打败他们"},
    {"Level Bounes              :", "闯关水平              :"},
    {"Enemy Kill Bounes     :", "造成伤害     :"},
    {"Totel Score                 :", "总分数                  :"},
    {"Faild", "游戏失败"},
    {"Level Pause", "暂停"},
    {"Setting", "设置"},
    {"SOUND", "音效"},
    {"Reward", "奖励"},
};

}  // namespace

LangMgr& LangMgr::Instance(engine::World& world) { return world.context().get_or_emplace<LangMgr>(); }

void LangMgr::init() {
    for (const Entry& e : kDictionary) {
        // emplace leaves an existing entry alone, which is what makes a second fill harmless.
        cn.emplace(e.english, e.chinese);
        eng.emplace(e.english, e.english);
    }
}

std::string LangMgr::getWord(const std::string& key) const {
    const auto& words = isCn ? cn : eng;
    if (auto it = words.find(key); it != words.end()) return it->second;
    return key;
}

}  // namespace game
