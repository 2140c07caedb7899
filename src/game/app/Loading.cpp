#include "game/app/Loading.h"

#include <cstdint>
#include <utility>

#include "engine/world.h"
#include "game/app/AudioClipFiles.h"
#include "game/data/SceneName.h"
#include "game/data/StaticKey.h"
#include "platform/mediation/package.h"

namespace game {

namespace {

// First values, not defaults: a reader of an absent key still gets the key's declared default.
struct FirstRunValue {
    engine::IntKey key;
    std::int32_t value;
};
constexpr FirstRunValue kFirstRunValues[] = {
    {StaticKey::GameCash, 500},
    {StaticKey::UserHealthPack, 3},
    {StaticKey::Gernade, 3},
};

}  // namespace

void Loading::visit_fields(engine::FieldVisitor& v) {
    v.field("waitForSecond", waitForSecond);
    v.field("splash", splash);
    v.field("background", background);
    v.field("GDPR", GDPR);
}

void Loading::visit_handlers(engine::Handlers& h) {
    h.on("Personal", [this] { Personal(); })
        .on("VelmEngineCRandom", [this] { VelmEngineCRandom(); })
        .on("GDPR_Cancle", [this] { GDPR_Cancle(); });
}

void Loading::start() {
    if (AudioClipFiles* audio = AudioClipFiles::instance(world())) {
        audio->PlayBackgroundMusic();
    } else {
        world().log().write("Loading: no audio controller is registered; the start-up plays no music");
    }
    engine::Store& store = world().store();
    for (const FirstRunValue& first : kFirstRunValues) {
        // Tests for presence, not value: a player whose stored cash is 0 keeps 0 on the next start
        // instead of getting 500 again.
        if (!store.has_key(first.key)) store.set(first.key, first.value);
    }
    start_sequence(RunSplash(), "RunSplash");
}

engine::Sequence Loading::RunSplash() {
    co_await engine::seconds(waitForSecond);
    engine::show(background, true);
    engine::show(splash, false);
    engine::World& w = world();
    w.time().scale = 0.0f;
    mediation::Package& package = mediation::Package::get(w);
    if (package.consent_recorded()) {
        package.initialize();
        w.time().scale = 1.0f;
        engine::show(GDPR, false);
    } else {
        // The time scale stays 0: LoadScene's wait stands still until a button closes the panel.
        engine::show(GDPR, true);
    }
    start_sequence(LoadScene(std::string(SceneName::MainMenu)), "LoadScene");
}

// The name is taken by value because the coroutine outlives the temporary that RunSplash passes; a
// reference would dangle after the wait.
engine::Sequence Loading::LoadScene(std::string sceneName) {
    co_await engine::seconds(waitForSecond);
    (void)world().load_scene(sceneName);
}

void Loading::PlayClick() {
    if (AudioClipFiles* audio = AudioClipFiles::instance(world())) audio->PlayUIButtonSound();
}

void Loading::CloseConsentPanel() { engine::show(GDPR, false); }

void Loading::Personal() {
    PlayClick();
    mediation::Package& package = mediation::Package::get(world());
    package.record_consent(true);
    package.initialize();
    // Releases the LoadScene wait that RunSplash left standing.
    world().time().scale = 1.0f;
    CloseConsentPanel();
}

void Loading::VelmEngineCRandom() {
    PlayClick();
    mediation::Package& package = mediation::Package::get(world());
    package.record_consent(false);
    package.initialize();
    world().time().scale = 1.0f;
    CloseConsentPanel();
}

void Loading::GDPR_Cancle() {
    PlayClick();
    world().time().scale = 1.0f;
    mediation::Package::get(world()).initialize();
    CloseConsentPanel();
}

}  // namespace game
