#pragma once
// The host protocol's command numbers, the configuration service's identifiers and endpoint, and
// the remote switches that the configuration reply sets and the command bridge reads.
//
// The constants are fixed at build. The switches are one set per world (kept in the world's
// context, so two worlds in one process never see each other's): the configuration reply sets
// them, the bridge reads them, and until a reply arrives they keep their start values.

#include <cstdint>
#include <string>
#include <string_view>

namespace engine {
class World;
}

namespace game {

struct Const {
    // Command numbers. 1, 3, 4 and 5 are defined and never sent; 8 and 9 only arrive.
    static constexpr std::int32_t NATIVE_CMD_INIT = 1;
    static constexpr std::int32_t NATIVE_CMD_INIT_AD = 2;
    static constexpr std::int32_t NATIVE_CMD_HIDE_COVER = 3;
    static constexpr std::int32_t NATIVE_CMD_VIBRATE = 4;
    static constexpr std::int32_t NATIVE_CMD_SHOW_MORE = 5;
    static constexpr std::int32_t CMD_SHOW_VIEDO = 6;
    static constexpr std::int32_t CMD_SHOW_VIEDO_FAIL = -6;
    static constexpr std::int32_t CMD_SHOW_INTERSTITIAL = 7;
    static constexpr std::int32_t CMD_CLOSE_VIEDO = 8;
    static constexpr std::int32_t CMD_CLOSE_INTERSTITIAL = 9;
    static constexpr std::int32_t CMD_SHOW_BANNER = 10;
    static constexpr std::int32_t CMD_HIDE_BANNER = 11;
    static constexpr std::int32_t CMD_ExitGame = 20;
    static constexpr std::int32_t CMD_CLICK_YINSI = 30;

    // Members of a result message.
    static constexpr std::string_view FLAG{"flag"};
    static constexpr std::string_view FLAG_TRUE{"1"};
    static constexpr std::string_view FLAG_FALSE{"0"};

    // The configuration service's form fields and endpoint.
    static constexpr std::int32_t GAME_ID = 1117;
    static constexpr std::int32_t PLAT_ID = 104;
    static constexpr std::int32_t VERSION_CODE = 1100;
    /// The endpoint's path; the scheme and host are a setting (`--config-url`,
    /// `SORTIE_CONFIG_URL`), see SERVER_URL.
    static constexpr std::string_view SERVER_PATH{"/s/SwitchingState.aspx"};
    /// The configuration service's endpoint: the configured base (an HTTPS host, or plain HTTP on
    /// a loopback address for tests) followed by SERVER_PATH, or the configured URL as it is when
    /// its path already ends with SERVER_PATH; empty when none is configured.
    [[nodiscard]] static std::string SERVER_URL(const engine::World& world);

    /// The remote switches, with their start values.
    struct Switches {
        bool adShow = false;
        bool permanent_banner = false;
        bool inference_status = false;
        bool little_native_ad = false;
        bool box_status = false;
        bool table_screen = false;
        std::int32_t table_screen_rate = 0;
        std::int32_t table_screen_rate1 = 0;
        std::int32_t interstitialRate = 0;
        std::int32_t notchHeight = 0;
        bool forceToExit = false;
        bool excludeForce = true;  ///< the one switch whose start value is not its type's zero
        bool autoVedio = false;
    };
    /// The world's switches, made with their start values on first use.
    [[nodiscard]] static Switches& switches(engine::World& world);

    /// Where the configuration service lives for this world: the base URL (scheme and host,
    /// optionally a port) and a CA file for tests ("" for the system's).
    struct Service {
        std::string base;
        std::string ca_file;
    };
    [[nodiscard]] static Service& service(engine::World& world);
};

}  // namespace game
