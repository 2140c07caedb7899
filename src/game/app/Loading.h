#pragma once
// The start-up scene's controller: starts the background music, seeds the first-run values of
// the progress store, shows the splash and then the background, asks for the player's consent
// when the advert package has none recorded, initialises the package and loads "MainMenu".
//
// Placement: after the audio controller (AudioClipFiles) in the scene file. The engine starts
// components in file order, and the controller's set-up starts its clips silently and stops the
// music that is playing, so a set-up that ran after this start step would silence the
// background music it asks for.

#include <string>
#include <string_view>

#include "engine/object.h"
#include "engine/sequence.h"

namespace game {

class Loading final : public engine::Component {
public:
    static constexpr std::string_view kType = "Loading";
    /// The scene that the start-up hands over to.

    float waitForSecond = 0.0f;    ///< set in the scene file: seconds of scaled time, each of the two waits
    engine::ObjectRef splash;      ///< set in the scene file: the splash picture, shown when the scene opens
    engine::ObjectRef background;  ///< set in the scene file: the background picture, shown after the splash
    engine::ObjectRef GDPR;        ///< set in the scene file: the consent panel with its three buttons

    void visit_fields(engine::FieldVisitor& v) override;
    void visit_handlers(engine::Handlers& h) override;

    /// The start-up step: background music, first-run values, then RunSplash.
    void start() override;

    /// The first wait, the background, then the consent step; ends by starting LoadScene.
    engine::Sequence RunSplash();
    /// Waits `waitForSecond` of scaled time (not advancing while the consent panel holds the
    /// time scale at 0), then loads `sceneName` with a plain load.
    engine::Sequence LoadScene(std::string sceneName);

    // The consent panel's buttons.
    /// Consent accepted.
    void Personal();
    /// Consent declined.
    void VelmEngineCRandom();
    /// No choice recorded; the package asks again on a later start if it asks at all.
    void GDPR_Cancle();

private:
    void PlayClick();
    void CloseConsentPanel();
};

}  // namespace game
