#!/usr/bin/env python3
"""Writes the game's sounds as small mono 16-bit WAV files.

    scripts/make_sounds.py                  # assets/sounds/: click, background, story1
    scripts/make_sounds.py --fixture DIR    # short copies for the unit tests

Every sample is computed from sines and envelopes only, so a run always writes the same bytes and
the files can be regenerated instead of edited.
"""

import argparse
import math
import os
import struct
import wave

RATE = 11025  # keeps the three game sounds together under 200 KB
FIXTURE_RATE = 8000

# Note frequencies (equal temperament, A4 = 440 Hz).
def note(name):
    names = {"C": -9, "D": -7, "E": -5, "F": -4, "G": -2, "A": 0, "B": 2}
    semitone = names[name[0]]
    rest = name[1:]
    if rest.startswith("#"):
        semitone += 1
        rest = rest[1:]
    elif rest.startswith("b"):
        semitone -= 1
        rest = rest[1:]
    octave = int(rest)
    return 440.0 * 2.0 ** ((semitone + 12 * (octave - 4)) / 12.0)


def tone(freq, seconds, rate, gain, attack=0.01, release=0.05):
    """A sine with a short linear attack and release, so notes join without clicks."""
    n = int(round(seconds * rate))
    out = []
    for i in range(n):
        t = i / rate
        env = min(1.0, t / attack if attack > 0 else 1.0, (seconds - t) / release if release > 0 else 1.0)
        # A quiet octave above rounds the plain sine off.
        s = math.sin(2 * math.pi * freq * t) + 0.25 * math.sin(4 * math.pi * freq * t)
        out.append(gain * max(0.0, env) * s / 1.25)
    return out


def mix(*tracks):
    n = max(len(t) for t in tracks)
    return [sum(t[i] for t in tracks if i < len(t)) for i in range(n)]


def melody(notes, beat, rate, gain):
    out = []
    for name in notes:
        out.extend(tone(note(name), beat, rate, gain))
    return out


def click(seconds, rate):
    """A short, fast-decaying tick."""
    n = int(round(seconds * rate))
    out = []
    for i in range(n):
        t = i / rate
        decay = math.exp(-t / (seconds / 6))
        out.append(0.8 * decay * (math.sin(2 * math.pi * 1800 * t) + 0.5 * math.sin(2 * math.pi * 3100 * t)) / 1.5)
    return out


def background(seconds, rate):
    """A loop in C major: an eight-note tune over a bass line; the loop point falls between notes."""
    tune = ["E5", "G5", "A5", "G5", "E5", "D5", "C5", "D5"]
    bass = ["C3", "A2", "F2", "G2"]
    beat = seconds / len(tune)
    return mix(melody(tune, beat, rate, 0.35), melody(bass, seconds / len(bass), rate, 0.25))


def story(seconds, rate):
    """A slower phrase in A minor."""
    tune = ["A4", "C5", "E5", "D5", "C5", "B4"]
    bass = ["A2", "F2", "E2"]
    return mix(melody(tune, seconds / len(tune), rate, 0.35), melody(bass, seconds / len(bass), rate, 0.25))


def write(path, samples, rate):
    frames = b"".join(struct.pack("<h", max(-32767, min(32767, int(round(s * 32767))))) for s in samples)
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(frames)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--out", default=os.path.join(here, "..", "assets", "sounds"),
                        help="folder for the game's sounds (default: assets/sounds)")
    parser.add_argument("--fixture", metavar="DIR",
                        help="write the short test clips into DIR instead")
    args = parser.parse_args()

    if args.fixture:
        # Lengths the tests rely on: the click outlasts a few frames, the music is short.
        out, rate = args.fixture, FIXTURE_RATE
        sounds = {
            "click.wav": click(0.2, rate),
            "background.wav": background(1.0, rate),
            "story1.wav": story(0.5, rate),
            "story2.wav": story(0.5, rate),
        }
    else:
        out, rate = args.out, RATE
        sounds = {
            "click.wav": click(0.05, rate),
            "background.wav": background(4.0, rate),
            "story1.wav": story(3.0, rate),
        }
    os.makedirs(out, exist_ok=True)
    for name, samples in sounds.items():
        path = os.path.join(out, name)
        write(path, samples, rate)
        print("%s: %.3f s, %d bytes" % (os.path.normpath(path), len(samples) / rate, os.path.getsize(path)))


if __name__ == "__main__":
    main()
