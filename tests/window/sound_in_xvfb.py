#!/usr/bin/env python3
"""What `sortie play` sounds like, measured from the samples it plays: the window in a real X
server (Xvfb) with SDL's disk audio driver, which writes the device's samples (float stereo at
48 kHz) to a file as it plays them. Level 01's mission straight away: the briefing closed, one
shot fired with the mouse, a walk forward into the enemies' sight, then standing still.

- With sound on, the 200 ms after the click are clearly louder than the 200 ms before it, and
  while the player stands still an enemy's fire is heard: a sound off to one side (the music and
  the player's own sounds play alike on both sides, so whatever tells the sides apart comes from
  somewhere in the level), loud against the rest of that time.
- With "SoundOnOff" stored as 0, the same play is silent from start to end.

The two plays run side by side, each on a server of its own, so the test takes one play's time.

Usage: sound_in_xvfb.py SORTIE. Exits 77 (skipped, with one line saying why) where Xvfb or
xdotool cannot be had or a server does not start."""

import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from play_in_xvfb import SKIP, end_processes, start_xvfb  # noqa: E402  (one way of starting a server)

RATE = 48000
FRAME_BYTES = 8  # two channels of 32-bit float
WINDOW = 0.2  # seconds


class Play:
    """One `sortie play --level 01` under its own server, its sound going to a file."""

    def __init__(self, sortie, sound_on):
        self.sortie, self.sound_on = sortie, sound_on
        self.folder = tempfile.mkdtemp(prefix="sortie_sound_")
        self.audio = os.path.join(self.folder, "out.raw")
        self.record = os.path.join(self.folder, "play.sortie")
        self.log = os.path.join(self.folder, "game.log")
        self.marks = {}
        self.error = None
        self.skipped = None
        self.xvfb = self.game = None

    def offset(self):
        """Seconds of sound the device has written so far."""
        try:
            return os.path.getsize(self.audio) / FRAME_BYTES / RATE
        except OSError:
            return 0.0

    def wait_for(self, what, test, seconds):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if self.game.poll() is not None:
                raise RuntimeError(f"sortie play ended ({self.game.returncode}) while waiting for {what}: "
                                   + self.game.stderr.read().decode(errors="replace"))
            if test():
                return
            time.sleep(0.05)
        raise RuntimeError(f"no {what} after {seconds} s (files in {self.folder})")

    def count(self, line):
        """How often the play's recording holds `line` so far."""
        if not os.path.exists(self.record):
            return 0
        return open(self.record, encoding="utf-8").read().count(line)

    def recorded(self, line, times=1):
        return lambda: self.count(line) >= times

    def run(self):
        try:
            self._run()
        except SystemExit:  # the server could not be had: start_xvfb said why
            self.skipped = "Xvfb did not start"
        except Exception as e:  # reported by the main thread
            self.error = str(e)
        finally:
            if self.game is not None and self.game.poll() is None:
                self.game.terminate()
                try:
                    self.game.wait(20)
                except subprocess.TimeoutExpired:
                    self.game.kill()
            end_processes(None, self.xvfb)

    def _run(self):
        store = os.path.join(self.folder, "progress.db")
        seed = os.path.join(self.folder, "seed.sortie")
        with open(seed, "w") as f:
            f.write("store int SoundOnOff %d\n" % (1 if self.sound_on else 0))
        subprocess.run([self.sortie, "--store", store, "--log", os.devnull, "script", seed], check=True,
                       stdout=subprocess.DEVNULL)
        self.xvfb, display = start_xvfb()
        env = dict(os.environ, DISPLAY=display, SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=self.audio)
        # The player's own settings (his effects and music volumes among them) and state folders
        # are not the test's to read or write.
        env["XDG_CONFIG_HOME"] = os.path.join(self.folder, "config")
        env["XDG_STATE_HOME"] = os.path.join(self.folder, "state")
        env.pop("WAYLAND_DISPLAY", None)
        env.pop("SDL_VIDEODRIVER", None)
        # As in the window's other test: SDL's own libraries leave allocations at exit.
        env["ASAN_OPTIONS"] = (env.get("ASAN_OPTIONS", "") + ":detect_leaks=0").lstrip(":")
        self.game = subprocess.Popen([self.sortie, "--store", store, "--seed", "7", "--log", self.log, "play",
                                      "--level", "01", "--record", self.record],
                                     env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)

        def xdo(*words):
            subprocess.run(["xdotool", *words], env=env, check=True)

        self.wait_for("window", lambda: os.path.exists(self.log)
                      and "play: pictures go to" in open(self.log, encoding="utf-8", errors="replace").read(), 30)
        self.wait_for("sound device", lambda: self.offset() > 0.5, 10)
        # The briefing's continue button (canvas (0, -140) on the 1280x720 screen); a window that
        # was not ready for the first click gets another.
        closed = self.recorded('tap "Canvas/LevelObjective/Panel/ContinueButton"')
        for attempt in range(3):
            xdo("mousemove", "640", "500", "click", "1")
            try:
                self.wait_for("briefing closed", closed, 3)
                break
            except RuntimeError:
                if attempt == 2:
                    raise
        time.sleep(1.0)
        shots = self.count("input fire on")
        self.marks["click"] = self.offset()
        xdo("mousedown", "1")
        self.wait_for("shot", self.recorded("input fire on", shots + 1), 5)
        xdo("mouseup", "1")
        time.sleep(1.5)  # the shot and its impact play out
        xdo("keydown", "w")
        self.wait_for("walk", self.recorded("input move 1 0"), 5)
        # Three seconds take the player well into the open, where several soldiers see him; a
        # shorter walk stops him where a wall still hides him from them all.
        time.sleep(3.0)
        xdo("keyup", "w")
        self.wait_for("stop", self.recorded("input move 0 0"), 5)
        time.sleep(0.4)  # the last footstep
        self.marks["still"] = self.offset()
        time.sleep(5.0)
        self.marks["end"] = self.offset()


def samples(path):
    """(left, right) lists of the raw float stereo file."""
    data = open(path, "rb").read()
    data = data[: len(data) - len(data) % FRAME_BYTES]
    values = struct.unpack("<%df" % (len(data) // 4), data)
    return values[0::2], values[1::2]


def rms(values):
    return math.sqrt(sum(v * v for v in values) / len(values)) if values else 0.0


def span(seconds, length):
    return max(0, min(length, int(seconds * RATE)))


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    sortie = os.path.abspath(sys.argv[1])
    for tool in ("Xvfb", "xdotool"):
        if shutil.which(tool) is None:
            print(f"skipped: {tool} is not installed (deps/apt.txt lists xvfb and xdotool)")
            return SKIP
    on, off = Play(sortie, True), Play(sortie, False)
    threads = [threading.Thread(target=p.run) for p in (on, off)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for play in (on, off):
        if play.skipped:
            print(f"skipped: {play.skipped}")
            return SKIP
    failures = []
    for play, name in ((on, "sound on"), (off, "sound off")):
        if play.error:
            failures.append(f"{name}: {play.error}")
    if failures:
        print("FAILED: " + "; ".join(failures))
        return 1

    left, right = samples(on.audio)
    n = len(left)
    both = [a + b for a, b in zip(left, right)]
    click = span(on.marks["click"], n)
    before = rms(both[max(0, click - span(WINDOW, n)):click])
    after = rms(both[click:click + span(WINDOW, n)])
    print(f"sound on: loudness {before:.4f} in the {WINDOW * 1000:.0f} ms before the click, {after:.4f} after")
    if not after > 2 * before + 0.01:
        failures.append(f"the shot is not heard: {after:.4f} after the click against {before:.4f} before")

    still, end = span(on.marks["still"], n), span(on.marks["end"], n)
    step = span(WINDOW, n)
    windows = []
    for i in range(still, end - step + 1, step):
        windows.append((rms([a - b for a, b in zip(left[i:i + step], right[i:i + step])]), rms(both[i:i + step])))
    if not windows:
        failures.append("no sound was written while the player stood still")
    else:
        loud = sorted(w[1] for w in windows)
        median = loud[len(loud) // 2]
        side, level = max(windows)
        print(f"sound on, standing still: {len(windows)} windows, the most one-sided {side:.4f} "
              f"(loudness {level:.4f}, median {median:.4f})")
        if not (side > 0.01 and level > 1.5 * median):
            failures.append(f"no enemy fire heard while standing still: the most one-sided window "
                            f"{side:.4f}, loudness {level:.4f} against a median of {median:.4f}")

    quiet_left, quiet_right = samples(off.audio)
    loudest = max((abs(v) for v in quiet_left + quiet_right), default=0.0)
    seconds = len(quiet_left) / RATE
    print(f"sound off: {seconds:.1f} s written, the loudest sample {loudest:.6f}")
    if seconds < off.marks["end"] - 0.5:
        failures.append(f"sound off: only {seconds:.1f} s of sound were written")
    if loudest > 1e-6:
        failures.append(f"sound off is not silent: a sample of {loudest:.6f}")

    if failures:
        print("FAILED: " + "; ".join(failures) + f" (files in {on.folder} and {off.folder})")
        return 1
    for play in (on, off):
        shutil.rmtree(play.folder, ignore_errors=True)
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
