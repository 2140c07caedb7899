#!/usr/bin/env python3
"""`sortie play` in a real X server (Xvfb), played through its screen: clicks at the buttons'
places on a 1280x720 screen from the menu to level 02's mission, a shot fired, the game paused and
left for the menu; the screen captured on the way (imagemagick's `import`) and checked to change as a player
would see it. The play is recorded (--record) and the recording replayed headless by
`sortie script` must pass: the same keys and the same scene.

Usage: play_in_xvfb.py SORTIE. Exits 77 (skipped, with one line saying why) where Xvfb, xdotool or
import cannot be had or the server does not start."""

import os
import shutil
import subprocess
import sys
import tempfile
import time

SKIP = 77
W, H = 1280, 720


def skip(why):
    print(f"skipped: {why}")
    sys.exit(SKIP)


def fail(why):
    print(f"FAILED: {why}")
    sys.exit(1)


def end_processes(play, xvfb):
    """Ends the game if it still runs, then the X server (killed if it takes over five seconds)."""
    if play is not None and play.poll() is None:
        play.kill()
        play.wait()
    if xvfb is not None:
        xvfb.terminate()
        try:
            xvfb.wait(5)
        except subprocess.TimeoutExpired:
            xvfb.kill()


def start_xvfb():
    """A server on a display number it picks itself (-displayfd); (process, ':N')."""
    read_end, write_end = os.pipe()
    proc = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{W}x{H}x24", "-nolisten", "tcp", "-noreset"],
        pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    os.close(write_end)
    number = b""
    deadline = time.monotonic() + 15
    os.set_blocking(read_end, False)
    while time.monotonic() < deadline and proc.poll() is None:
        try:
            chunk = os.read(read_end, 16)
        except BlockingIOError:
            time.sleep(0.05)
            continue
        if not chunk:
            break
        number += chunk
        if number.endswith(b"\n"):
            break
    os.close(read_end)
    if not number.strip():
        err = proc.stderr.read().decode(errors="replace") if proc.poll() is not None else ""
        proc.kill()
        skip("Xvfb did not start" + (": " + err.strip().splitlines()[-1] if err.strip() else ""))
    display = ":" + number.decode().strip()
    # The server says its number before every client is sure to reach it; the game starts only
    # once the display answers a client of its own.
    env = dict(os.environ, DISPLAY=display)
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline and proc.poll() is None:
        probe = subprocess.run(["xdotool", "getdisplaygeometry"], env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
        if probe.returncode == 0:
            break
        time.sleep(0.1)
    return proc, display


class Screen:
    """Reads captures of the root window as raw RGB through imagemagick."""

    def __init__(self, env, folder):
        self.env, self.folder, self.count = env, folder, 0

    def capture(self, name):
        self.count += 1
        png = os.path.join(self.folder, f"{self.count:02d}_{name}.png")
        subprocess.run(["import", "-window", "root", png], env=self.env, check=True)
        raw = subprocess.run(["convert", png, "-depth", "8", "rgb:-"], env=self.env, check=True,
                             stdout=subprocess.PIPE).stdout
        if len(raw) != W * H * 3:
            fail(f"the capture {png} is not {W}x{H}")
        return raw

    @staticmethod
    def mean(raw, x0, y0, x1, y1):
        """Mean brightness (0..255) of the rectangle."""
        total = n = 0
        for y in range(y0, y1):
            row = raw[(y * W + x0) * 3:(y * W + x1) * 3]
            total += sum(row)
            n += len(row)
        return total / n

    @staticmethod
    def golden(raw, x0, y0, x1, y1):
        """Share of the rectangle's pixels in the gold of a coin or a chosen frame."""
        n = hits = 0
        for y in range(y0, y1):
            for x in range(x0, x1):
                i = (y * W + x) * 3
                r, g, b = raw[i], raw[i + 1], raw[i + 2]
                hits += 1 if r > 180 and g > 120 and b < 110 else 0
                n += 1
        return hits / n

    @staticmethod
    def difference(a, b, x0, y0, x1, y1):
        """Share of the rectangle's pixels that differ noticeably between two captures."""
        changed = n = 0
        for y in range(y0, y1, 2):
            for x in range(x0, x1, 2):
                i = (y * W + x) * 3
                if abs(a[i] - b[i]) + abs(a[i + 1] - b[i + 1]) + abs(a[i + 2] - b[i + 2]) > 60:
                    changed += 1
                n += 1
        return changed / n


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    sortie = os.path.abspath(sys.argv[1])
    for tool in ("Xvfb", "xdotool", "import", "convert"):
        if shutil.which(tool) is None:
            skip(f"{tool} is not installed (deps/apt.txt lists xvfb, xdotool and imagemagick)")
    play = None
    xvfb = None
    # A display number that another server took in the same moment answers nobody, and the game
    # then finds no display: that one failure is tried again, on a new server, at most five times,
    # a little later each time.
    attempts = 5
    for attempt in range(attempts):
        time.sleep(0.5 * attempt)
        xvfb, display = start_xvfb()
        folder = tempfile.mkdtemp(prefix="sortie_xvfb_")
        env = dict(os.environ, DISPLAY=display, SDL_AUDIODRIVER="dummy")
        # The player's own settings and state folders are not the test's to read or write.
        env["XDG_CONFIG_HOME"] = os.path.join(folder, "config")
        env["XDG_STATE_HOME"] = os.path.join(folder, "state")
        env.pop("WAYLAND_DISPLAY", None)
        env.pop("SDL_VIDEODRIVER", None)
        # Under the address sanitizer, SDL's X11 and D-Bus libraries leave allocations of their own
        # at exit, in modules SDL has unloaded by then (no suppression can name them): leaks are not
        # looked for in the window's process. The game's code it runs is leak-checked by every other
        # test, which run the same worlds headless.
        env["ASAN_OPTIONS"] = (env.get("ASAN_OPTIONS", "") + ":detect_leaks=0").lstrip(":")
        store = os.path.join(folder, "progress.db")
        record = os.path.join(folder, "play.sortie")
        # A player who has won level 01: level 02 is open in the menu.
        seed = os.path.join(folder, "seed.sortie")
        with open(seed, "w") as f:
            f.write("store int LevelCompleteByUser 1\n")
        subprocess.run([sortie, "--store", store, "--log", os.devnull, "script", seed], check=True,
                       stdout=subprocess.DEVNULL)
        play = subprocess.Popen([sortie, "--store", store, "--log", os.path.join(folder, "game.log"), "play",
                                 "--record", record], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        log = os.path.join(folder, "game.log")
        deadline = time.monotonic() + 30
        while play.poll() is None and time.monotonic() < deadline:
            if os.path.exists(log) and "play: pictures go to" in open(log, encoding="utf-8", errors="replace").read():
                break
            time.sleep(0.1)
        if play.poll() is None:
            break  # the window is up (or the menu's wait below says why not)
        text = play.stderr.read().decode(errors="replace")
        if "no video display" not in text or attempt == attempts - 1:
            fail(f"sortie play ended ({play.returncode}) at its start: {text}")
        xvfb.terminate()
        xvfb.wait(5)
        shutil.rmtree(folder, ignore_errors=True)
    try:
        screen = Screen(env, folder)

        def xdo(*words):
            subprocess.run(["xdotool", *words], env=env, check=True)

        def wait_for(what, test, seconds):
            deadline = time.monotonic() + seconds
            while time.monotonic() < deadline:
                if play.poll() is not None:
                    fail(f"sortie play ended ({play.returncode}) while waiting for {what}: "
                         + play.stderr.read().decode(errors="replace"))
                raw = screen.capture(what)
                if test(raw):
                    return raw
                time.sleep(0.5)
            fail(f"no {what} on the screen after {seconds} s (captures in {folder})")

        # The screen's layout at 1280x720: canvas point (x, y) is pixel (640 + x, 360 - y).
        # The menu: the coin of its cash label (canvas (-585, 315)) shines; the splash before it
        # has none there.
        def on_menu(raw):
            return Screen.golden(raw, 45, 35, 65, 55) > 0.3

        menu = wait_for("main menu", on_menu, 30)
        xdo("mousemove", "640", "270", "click", "1")  # play (0, 90)
        # Level selection: level 01 chosen, its tile (canvas x -580..-400) framed in gold.
        levels = wait_for("level selection", lambda raw: Screen.golden(raw, 62, 127, 238, 133) > 0.5, 10)
        xdo("mousemove", "360", "235", "click", "1")  # the tile of level 02
        time.sleep(0.3)
        xdo("mousemove", "640", "615", "click", "1")  # start (0, -255)
        # The briefing: its panel over the view, the continue button at (0, -140).
        briefing = wait_for("briefing", lambda raw: Screen.difference(levels, raw, 0, 0, W, H) > 0.5
                            and Screen.mean(raw, 300, 200, 980, 520) > 40, 20)
        xdo("mousemove", "640", "500", "click", "1")
        view = wait_for("mission view", lambda raw: Screen.difference(briefing, raw, 270, 160, 1010, 560) > 0.2,
                        10)
        # The mouse turns the view (relative motion while aiming): the walls move across it.
        for _ in range(6):
            xdo("mousemove_relative", "--", "30", "0")
            time.sleep(0.05)
        turned = wait_for("turned view", lambda raw: Screen.difference(view, raw, 0, 120, 900, 560) > 0.1, 5)
        # A shot: the button held a moment. The sniper's magazine read-out (canvas (560, -265),
        # pixels about (1200, 625)) goes from 5 to 4.
        xdo("mousedown", "1")
        time.sleep(0.2)
        xdo("mouseup", "1")
        wait_for("magazine read-out after a shot",
                 lambda raw: Screen.difference(turned, raw, 1150, 600, 1250, 650) > 0.02, 5)
        # Esc pauses: the pause screen's panel covers the view; its menu button (canvas (0, -140))
        # leads back to the menu. Then Esc asks to exit and Enter says yes.
        xdo("key", "Escape")
        wait_for("pause screen", lambda raw: Screen.difference(turned, raw, 250, 130, 1030, 590) > 0.5, 10)
        xdo("mousemove", "640", "500", "click", "1")
        wait_for("main menu again", on_menu, 20)
        xdo("key", "Escape")
        time.sleep(0.5)
        xdo("key", "Return")
        try:
            status = play.wait(20)
        except subprocess.TimeoutExpired:
            fail("sortie play did not close after the exit was confirmed")
        out = play.stdout.read().decode(errors="replace")
        if status != 0 or "sortie play: closed" not in out:
            fail(f"sortie play closed with {status}: {out} {play.stderr.read().decode(errors='replace')}")

        text = open(record, encoding="utf-8").read()
        for line in ('tap "Canvas/LevelScreen/LevelList/Content/02"', 'tap "Canvas/LevelObjective/Panel/ContinueButton"',
                     "input look ", "input fire on", "key back", 'tap "Canvas/PauseScreen/MenuButton"',
                     "expect-scene MainMenu"):
            if line not in text:
                fail(f"the recording has no line '{line}':\n{text}")
        replay = subprocess.run([sortie, "--log", os.devnull, "script", record], stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT)
        result = replay.stdout.decode(errors="replace")
        if replay.returncode != 0 or " 0 failed" not in result:
            fail(f"the recording does not replay to the same end:\n{result}\n{text}")
        print("1 passed, 0 failed")
        shutil.rmtree(folder, ignore_errors=True)
        return 0
    finally:
        end_processes(play, xvfb)


if __name__ == "__main__":
    sys.exit(main())
