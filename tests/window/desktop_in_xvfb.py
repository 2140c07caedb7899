#!/usr/bin/env python3
"""What a desktop player gets from `sortie play` in a real X server (Xvfb): a settings file that
cannot be read is named in one line on the terminal and the game starts on the defaults; the
game's log goes to its file in the state folder, not over the terminal; the window losing the
focus pauses the mission; F11 and Alt+Enter toggle full screen and the settings file keeps it, and
a change that cannot be kept is said on the terminal.
Every folder the game could write (config, state, data, home) is a scratch folder of the test.

Usage: desktop_in_xvfb.py SORTIE. Exits 77 (skipped, with one line saying why) where Xvfb, xdotool
or import cannot be had or the server does not start."""

import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from play_in_xvfb import H, W, Screen, end_processes, fail, skip, start_xvfb  # noqa: E402


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    sortie = os.path.abspath(sys.argv[1])
    for tool in ("Xvfb", "xdotool", "import", "convert"):
        if shutil.which(tool) is None:
            skip(f"{tool} is not installed (deps/apt.txt lists xvfb, xdotool and imagemagick)")
    xvfb, display = start_xvfb()
    folder = tempfile.mkdtemp(prefix="sortie_desktop_")
    play = None
    try:
        env = dict(os.environ, DISPLAY=display, SDL_AUDIODRIVER="dummy", HOME=os.path.join(folder, "home"),
                   XDG_CONFIG_HOME=os.path.join(folder, "config"), XDG_STATE_HOME=os.path.join(folder, "state"),
                   XDG_DATA_HOME=os.path.join(folder, "data"))
        env.pop("WAYLAND_DISPLAY", None)
        env.pop("SDL_VIDEODRIVER", None)
        # As in play_in_xvfb.py: SDL's X11 and D-Bus libraries keep allocations of their own.
        env["ASAN_OPTIONS"] = (env.get("ASAN_OPTIONS", "") + ":detect_leaks=0").lstrip(":")
        settings = os.path.join(folder, "config", "sortie", "settings.json")
        os.makedirs(os.path.dirname(settings))
        with open(settings, "w") as f:
            f.write('{"musicVolume": 0.5,')
        log = os.path.join(folder, "state", "sortie", "log.txt")
        err_path = os.path.join(folder, "err")
        with open(err_path, "wb") as err:
            play = subprocess.Popen([sortie, "--store", os.path.join(folder, "progress.db"), "play", "--level", "01"],
                                    env=env, stdout=subprocess.PIPE, stderr=err)
        deadline = time.monotonic() + 30
        while play.poll() is None and time.monotonic() < deadline:
            if os.path.exists(log) and "play: pictures go to" in open(log, encoding="utf-8", errors="replace").read():
                break
            time.sleep(0.1)
        if play.poll() is not None:
            fail(f"sortie play ended ({play.returncode}) at its start: {open(err_path).read()}")
        terminal = open(err_path, encoding="utf-8", errors="replace").read()
        if f"settings: {settings} cannot be read: not JSON" not in terminal:
            fail(f"the terminal does not name the settings file it could not read:\n{terminal}")
        if "游戏开始" in terminal or "游戏开始" not in open(log, encoding="utf-8").read():
            fail(f"the game's lines belong in {log}, not on the terminal:\n{terminal}")

        screen = Screen(env, folder)

        def xdo(*words):
            subprocess.run(["xdotool", *words], env=env, check=True)

        def xdo_out(*words):
            return subprocess.run(["xdotool", *words], env=env, check=True, stdout=subprocess.PIPE).stdout.split()

        def wait_for(what, test, seconds):
            deadline = time.monotonic() + seconds
            while time.monotonic() < deadline:
                if play.poll() is not None:
                    fail(f"sortie play ended ({play.returncode}) while waiting for {what}")
                if test():
                    return
                time.sleep(0.3)
            fail(f"no {what} after {seconds} s (captures in {folder})")

        window = xdo_out("search", "--name", "Sortie")[0].decode()
        root = xdo_out("search", "--maxdepth", "0", "--name", "")[0].decode()
        xdo("windowfocus", "--sync", window)
        time.sleep(0.3)
        briefing = screen.capture("briefing")
        xdo("key", "Return")  # the briefing's confirm: the mission's view
        captured = {}

        def view_shown():
            captured["view"] = screen.capture("view")
            return Screen.difference(briefing, captured["view"], 270, 160, 1010, 560) > 0.2

        wait_for("mission view", view_shown, 10)
        # Away from the window: the pause screen's panel comes over the view.
        xdo("windowfocus", root)
        wait_for("pause on focus loss",
                 lambda: Screen.difference(captured["view"], screen.capture("paused"), 250, 130, 1030, 590) > 0.3, 10)

        def kept_fullscreen(wanted):
            def test():
                try:
                    with open(settings) as f:
                        return json.load(f).get("fullscreen") is wanted
                except (OSError, ValueError):
                    return False
            return test

        xdo("windowfocus", "--sync", window)
        xdo("key", "F11")
        wait_for("full screen kept in the settings file", kept_fullscreen(True), 10)
        xdo("key", "alt+Return")
        wait_for("a window again kept in the settings file", kept_fullscreen(False), 10)
        # A change that cannot be kept, by a key with no options screen up to say so: the
        # terminal hears of it.
        os.makedirs(settings + ".part")
        xdo("key", "F11")
        wait_for("the settings not kept said on the terminal",
                 lambda: "sortie play: settings: not kept: cannot write" in open(err_path, encoding="utf-8",
                                                                                 errors="replace").read(), 10)

        play.send_signal(signal.SIGTERM)
        try:
            status = play.wait(20)
        except subprocess.TimeoutExpired:
            fail("sortie play did not close on SIGTERM")
        out = play.stdout.read().decode(errors="replace")
        if status != 0 or "sortie play: closed" not in out:
            fail(f"sortie play closed with {status}: {out}")
        if os.path.exists(os.path.join(folder, "home")):
            fail("the game wrote below HOME although every XDG folder was given")
        print("1 passed, 0 failed")
        shutil.rmtree(folder, ignore_errors=True)
        return 0
    finally:
        end_processes(play, xvfb)


if __name__ == "__main__":
    sys.exit(main())
