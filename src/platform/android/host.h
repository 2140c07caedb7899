#pragma once
// The host Android application that the game runs inside, as the engine's player class holds it:
// the host activity with its two Java members, `setListener` (it keeps the listener it is given
// and sends every result message through it) and `receiveVelmMessage` (it receives each command
// message as text, in the order sent).
//
// Two stand-ins answer for it. The simulated host answers by policy a few frames later on the
// main thread: a video watched, skipped or left unanswered; an interstitial closed, failed or
// left unanswered. The external host is a child process named by the `--host-command` setting:
// commands go to its standard input one a line, its standard output is read one result a line
// on a reader thread, and each result is handed to the main thread at the world's frame step
// (the "AndroidHost" object's update). Either way a result reaches the listener on the main
// thread, and the exit command ends the game loop as a host closing the application would: the
// world's `quit_requested` becomes true, and the programs' loops stop on it.
//
// One host per world, made on first use (when the player class's activity field is first read),
// with a kept object "AndroidHost" whose update is the host's frame step. It dies with its world.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/object.h"
#include "platform/android/java.h"

namespace engine {
class Log;
class World;
}  // namespace engine

namespace android {

/// The host's listener interface and its one method, and the host activity's two members.
inline constexpr std::string_view kListenerInterface = "com.morl.kavrudel.orsa.ExActivityListener";
inline constexpr std::string_view kListenerMethod = "sendToVelm";
inline constexpr std::string_view kSetListener = "setListener";
inline constexpr std::string_view kReceiveMessage = "receiveVelmMessage";

/// The longest message, in bytes, that crosses between the game and an external host either way.
inline constexpr std::size_t kMaxMessageBytes = 64 * 1024;

/// The world setting that names an external host's command line (`--host-command`).
inline constexpr std::string_view kHostCommandSetting = "host-command";

/// How the simulated host answers a video request ("cmd" "6").
enum class VideoAnswer {
    watched,  ///< {"cmd":"8","flag":"1"}
    skipped,  ///< {"cmd":"8","flag":"0"}
    silent,   ///< no answer
};
/// How the simulated host answers an interstitial request ("cmd" "7").
enum class InterstitialAnswer {
    closed,  ///< {"cmd":"9","flag":"1"}
    failed,  ///< {"cmd":"9","flag":"0"}
    silent,  ///< no answer
};
[[nodiscard]] std::optional<VideoAnswer> parse_video_answer(std::string_view word);
[[nodiscard]] std::optional<InterstitialAnswer> parse_interstitial_answer(std::string_view word);

/// The command number of a command message: its "cmd" member as decimal text; nullopt when the
/// message is not a JSON object with such a member (never throws).
[[nodiscard]] std::optional<std::int32_t> command_number(std::string_view message);

class SimulatedHost;

/// The host activity. Its members run on the thread that calls them, which is the main thread
/// for everything the game does; the external host's reader thread never calls in here.
class HostApplication : public JavaTarget {
public:
    static constexpr std::string_view kClassName = "org.sortie.host.HostActivity";
    /// Command numbers the host answers, and the one that closes the game.
    static constexpr std::int32_t kVideo = 6;
    static constexpr std::int32_t kVideoFail = -6;
    static constexpr std::int32_t kInterstitial = 7;
    static constexpr std::int32_t kExit = 20;
    /// At most this many received commands are kept for take_received; older ones are dropped.
    static constexpr std::size_t kKeptCommands = 256;

    ~HostApplication() override;
    HostApplication(const HostApplication&) = delete;
    HostApplication& operator=(const HostApplication&) = delete;

    /// The world's host, made on first use: the external host when the world's settings name a
    /// host command, else the simulated one.
    static HostApplication& of(engine::World& world);
    /// The same, shared (for Java object handles).
    static std::shared_ptr<HostApplication> shared(engine::World& world);
    /// The world's host, or null when none has been made yet.
    [[nodiscard]] static HostApplication* find(const engine::World& world);

    // ---- The Java members ----

    [[nodiscard]] std::string_view class_name() const override { return kClassName; }
    CallResult call(std::string_view method, const JavaArgument& argument) override;
    /// Keeps `listener` (it must implement kListenerInterface) in place of any earlier one.
    CallResult setListener(std::shared_ptr<JavaProxy> listener);
    /// Receives one command message.
    CallResult receiveVelmMessage(const std::string& message);

    // ---- Results ----

    /// Hands `message` to the listener now, on the calling thread, as the host does on the main
    /// thread. False (and a log line) when no listener is set.
    bool deliver(const std::string& message);

    /// The host's step in each frame, on the main thread: due answers and queued results go to
    /// the listener here.
    virtual void frame() {}
    /// Whether an answer is on its way (BackgroundWork's "host" probe).
    [[nodiscard]] virtual bool pending() const = 0;
    /// The simulated host, or null for the external one.
    [[nodiscard]] virtual SimulatedHost* simulated() { return nullptr; }
    /// For messages: "the simulated host", "the host process "CMD"".
    [[nodiscard]] virtual std::string describe() const = 0;

    // ---- What it was told (tests and scripts) ----

    /// The oldest received command message not yet taken.
    [[nodiscard]] std::optional<std::string> take_received();
    /// Received command messages not yet taken, oldest first.
    [[nodiscard]] const std::deque<std::string>& received() const { return received_; }
    /// Every command message received, taken or not.
    [[nodiscard]] std::size_t received_total() const { return received_total_; }
    [[nodiscard]] bool has_listener() const { return listener_ != nullptr; }
    [[nodiscard]] const JavaProxy* listener() const { return listener_.get(); }
    /// True once the host was asked to close the game (the exit command).
    [[nodiscard]] bool quit_requested() const { return quit_requested_; }

protected:
    explicit HostApplication(engine::World& world);
    /// What the host does with a command it received (recorded already); `command` is its
    /// number when it has one.
    virtual void on_command(const std::string& message, std::optional<std::int32_t> command) = 0;
    [[nodiscard]] engine::Log& log() const { return log_; }

private:
    engine::Log& log_;
    std::shared_ptr<JavaProxy> listener_;
    std::deque<std::string> received_;
    std::size_t received_total_ = 0;
    bool quit_requested_ = false;
};

/// Makes a world's host in place of the simulated one (an external host named by the settings
/// still comes first). The page sets one whose host is the page's own script.
using HostMaker = std::function<std::shared_ptr<HostApplication>(engine::World&)>;
/// Takes effect only when set before the world's host is first used.
void set_host_maker(engine::World& world, HostMaker maker);

/// Whether the world's host was asked to close the game. The programs' frame loops stop on it.
[[nodiscard]] bool quit_requested(const engine::World& world);

/// The host that answers by policy, a few frames after a request.
class SimulatedHost final : public HostApplication {
public:
    static constexpr int kDefaultAnswerFrames = 3;

    explicit SimulatedHost(engine::World& world);

    void set_video_answer(VideoAnswer answer) { video_ = answer; }
    [[nodiscard]] VideoAnswer video_answer() const { return video_; }
    void set_interstitial_answer(InterstitialAnswer answer) { interstitial_ = answer; }
    [[nodiscard]] InterstitialAnswer interstitial_answer() const { return interstitial_; }
    /// Frames from a request to its answer; at least 1 (checked), so that an action that asks
    /// again is answered in a later frame, never inside the step that runs it.
    void set_answer_frames(int frames);
    [[nodiscard]] int answer_frames() const { return answer_frames_; }

    void frame() override;
    [[nodiscard]] bool pending() const override { return !scheduled_.empty(); }
    [[nodiscard]] SimulatedHost* simulated() override { return this; }
    [[nodiscard]] std::string describe() const override { return "the simulated host"; }

private:
    void on_command(const std::string& message, std::optional<std::int32_t> command) override;
    struct Scheduled {
        std::uint64_t due;  ///< the value of frames_ from which it goes out
        std::string message;
    };
    VideoAnswer video_ = VideoAnswer::watched;
    InterstitialAnswer interstitial_ = InterstitialAnswer::closed;
    int answer_frames_ = kDefaultAnswerFrames;
    std::uint64_t frames_ = 0;
    std::deque<Scheduled> scheduled_;
};

/// The host's frame step: the component on the kept "AndroidHost" object.
class HostFrame final : public engine::Component {
public:
    static constexpr std::string_view kType = "AndroidHost";
    void awake() override;
    void on_destroy() override;
    void update() override;
};

}  // namespace android
