#!/usr/bin/env python3
"""Writes the game's sounds as small mono 16-bit WAV files.

    scripts/make_sounds.py                  # assets/sounds/: click, background, story1, the fight's clips
    scripts/make_sounds.py --fixture DIR    # short copies for the unit tests

The fight's clips are noise shaped by envelopes and filters (shots, blasts, hits, footsteps),
resonances (the metal of a click or a reload) and pitch sweeps (a thump, a cry); the music is a
minute of drums, bass, pad and a lead whose phrases vary bar by bar. Every random draw comes from
a generator with a fixed seed, so a run always writes the same bytes and the files can be
regenerated instead of edited.
"""

import argparse
import math
import os
import random
import struct
import wave

RATE = 11025  # the interface click and the story music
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


# ---- Effects: noise shaped by envelopes and filters ----

FX_RATE = 22050  # effects: enough for the crack of a shot, small enough for a browser's download
MUSIC_RATE = 11025


class Synth:
    """Building blocks over plain lists of floats at one rate; one seeded generator, so every run
    draws the same noise."""

    def __init__(self, rate, seed):
        self.rate = rate
        self.rng = random.Random(seed)

    def n(self, seconds):
        return int(round(seconds * self.rate))

    def noise(self, seconds):
        g = self.rng.uniform
        return [g(-1.0, 1.0) for _ in range(self.n(seconds))]

    def lowpass(self, x, cutoff):
        """One-pole low-pass; `cutoff` a number or a function of the time in seconds."""
        out, y, r = [], 0.0, self.rate
        fixed = not callable(cutoff)
        a = 1.0 - math.exp(-2 * math.pi * cutoff / r) if fixed else 0.0
        for i, s in enumerate(x):
            if not fixed:
                a = 1.0 - math.exp(-2 * math.pi * cutoff(i / r) / r)
            y += a * (s - y)
            out.append(y)
        return out

    def highpass(self, x, cutoff):
        low = self.lowpass(x, cutoff)
        return [s - l for s, l in zip(x, low)]

    def bandpass(self, x, centre, q):
        """A two-pole resonator (constant peak gain); `centre` a number or a function of time."""
        out, x1, x2, y1, y2, r = [], 0.0, 0.0, 0.0, 0.0, self.rate
        fixed = not callable(centre)
        coeffs = None
        for i, s in enumerate(x):
            if coeffs is None or not fixed:
                f = centre if fixed else centre(i / r)
                w = 2 * math.pi * min(f, r * 0.45) / r
                alpha = math.sin(w) / (2 * q)
                a0 = 1 + alpha
                coeffs = (alpha / a0, -alpha / a0, -2 * math.cos(w) / a0, (1 - alpha) / a0)
            b0, b2, a1, a2 = coeffs
            y = b0 * s + b2 * x2 - a1 * y1 - a2 * y2
            x2, x1, y2, y1 = x1, s, y1, y
            out.append(y)
        return out

    def decay(self, x, attack, tau, hold=0.0):
        """A quick linear attack, an optional hold, then an exponential decay with time constant
        `tau`; the last 5 ms fade to 0 so no clip ends on a step."""
        r, n = self.rate, len(x)
        tail = max(1, int(0.005 * r))
        out = []
        for i, s in enumerate(x):
            t = i / r
            if t < attack:
                e = t / attack
            elif t < attack + hold:
                e = 1.0
            else:
                e = math.exp(-(t - attack - hold) / tau)
            if i > n - tail:
                e *= (n - i) / tail
            out.append(s * e)
        return out

    def sweep(self, f0, f1, seconds, curve=1.0, shape="sine"):
        """A tone gliding from f0 to f1 (exponentially, `curve` bending the path)."""
        out, phase, n = [], 0.0, self.n(seconds)
        for i in range(n):
            u = (i / max(1, n - 1)) ** curve
            f = f0 * (f1 / f0) ** u
            phase += f / self.rate
            p = phase % 1.0
            if shape == "sine":
                out.append(math.sin(2 * math.pi * p))
            elif shape == "saw":
                out.append(2 * p - 1)
            else:  # a buzz with a soft edge, for voices
                out.append(math.sin(2 * math.pi * p) + 0.5 * math.sin(4 * math.pi * p) + 0.3 * math.sin(6 * math.pi * p))
        return out

    def silence(self, seconds):
        return [0.0] * self.n(seconds)

    @staticmethod
    def gain(x, g):
        return [s * g for s in x]

    def place(self, into, x, at):
        """Adds `x` into `into` from `at` seconds on, growing it as needed."""
        start = self.n(at)
        if len(into) < start + len(x):
            into.extend([0.0] * (start + len(x) - len(into)))
        for i, s in enumerate(x):
            into[start + i] += s
        return into

    @staticmethod
    def normalise(x, peak):
        top = max(1e-9, max(abs(s) for s in x))
        return [s * peak / top for s in x]


def gunshot(sy, seconds, crack, body_cut, boom_from, boom_to, body_tau, tail_tau, tail_cut, peak=0.95):
    """A shot: a bright crack, the body of the blast through a low-pass, a falling thump and a
    dark tail that stands for the room's answer."""
    # Each layer is brought to full scale before it is weighed, so a filter's loss of level does
    # not decide the mix: the noise carries the shot, the thump only rounds it off.
    crack_part = sy.decay(sy.normalise(sy.highpass(sy.noise(0.04), 2500), 1.0), 0.0005, crack)
    body = sy.decay(sy.normalise(sy.lowpass(sy.noise(seconds), body_cut), 1.0), 0.001, body_tau)
    boom = sy.decay(sy.sweep(boom_from, boom_to, 0.12, 0.5), 0.001, body_tau)
    tail = sy.decay(sy.normalise(sy.lowpass(sy.noise(seconds), tail_cut), 1.0), 0.02, tail_tau)
    out = sy.silence(seconds)
    sy.place(out, sy.gain(crack_part, 0.6), 0)
    sy.place(out, body, 0)
    sy.place(out, sy.gain(boom, 0.3), 0)
    sy.place(out, sy.gain(tail, 0.22), 0.01)
    return sy.normalise(out[: sy.n(seconds)], peak)


def mechanical(sy, centre, seconds=0.05, q=6.0, tau=0.008):
    """A small metal part meeting another: a click rung through a resonance."""
    hit = sy.decay(sy.noise(seconds), 0.0003, tau)
    return [a + 0.3 * b for a, b in zip(sy.bandpass(hit, centre, q), sy.highpass(hit, 4000))]


def whoosh(sy, seconds, f0, f1, peak):
    """Air moving past: noise through a resonance that glides, swelling and dying away."""
    n = sy.n(seconds)
    src = sy.noise(seconds)
    swept = sy.bandpass(src, lambda t: f0 * (f1 / f0) ** min(1.0, t / seconds), 1.5)
    env = [math.sin(math.pi * i / n) ** 2 for i in range(n)]
    return sy.normalise([s * e for s, e in zip(swept, env)], peak)


def voice(sy, seconds, f0, f1, formants, tau, peak):
    """A short cry: a buzz gliding in pitch through a few vowel resonances."""
    src = sy.sweep(f0, f1, seconds, 0.7, "voice")
    src = [s + 0.15 * w for s, w in zip(src, sy.noise(seconds))]
    out = sy.silence(seconds)
    for f, g in formants:
        out = [o + g * s for o, s in zip(out, sy.bandpass(src, f, 5.0))]
    return sy.normalise(sy.decay(out, 0.02, tau, hold=seconds * 0.25), peak)


def blast(sy, seconds, rumble_cut, boom_from, boom_to, ring=None, peak=0.98):
    """An explosion: a low rumble that swells and rolls away, a falling boom, crackle of debris,
    and for a barrel the ring of its torn metal."""
    rumble = sy.normalise(sy.lowpass(sy.lowpass(sy.noise(seconds), rumble_cut), rumble_cut), 1.0)
    rumble = sy.decay(rumble, 0.01, seconds * 0.3)
    roar = sy.decay(sy.normalise(sy.lowpass(sy.noise(seconds), rumble_cut * 4), 1.0), 0.003, seconds * 0.08)
    boom = sy.decay(sy.sweep(boom_from, boom_to, seconds * 0.5, 0.4), 0.002, seconds * 0.1)
    crack_part = sy.decay(sy.normalise(sy.highpass(sy.noise(0.08), 1500), 1.0), 0.0005, 0.02)
    out = sy.silence(seconds)
    sy.place(out, rumble, 0)
    sy.place(out, sy.gain(roar, 0.6), 0)
    sy.place(out, sy.gain(boom, 0.35), 0)
    sy.place(out, sy.gain(crack_part, 0.5), 0)
    for _ in range(28):  # debris falling back
        at = 0.1 + sy.rng.random() ** 1.5 * (seconds * 0.7)
        bit = sy.decay(sy.highpass(sy.noise(0.03), 2000 + sy.rng.random() * 3000), 0.0005, 0.004)
        sy.place(out, sy.gain(bit, 0.25 * math.exp(-at / seconds * 2)), at)
    if ring:
        metal = sy.decay(sy.noise(seconds), 0.001, seconds * 0.25)
        for f in ring:
            sy.place(out, sy.gain(sy.bandpass(metal, f, 30.0), 0.6), 0.0)
    return sy.normalise(out[: sy.n(seconds)], peak)


def effects(rate):
    """Every clip of the fight, by file name. Each clip draws from its own seed, so changing one
    leaves the bytes of the others as they were."""
    def sy(seed):
        return Synth(rate, seed)

    clips = {}
    clips["shot_pistol"] = gunshot(sy(11), 0.35, 0.006, 2200, 180, 60, 0.035, 0.08, 900)
    clips["shot_rifle"] = gunshot(sy(12), 0.5, 0.005, 3000, 160, 50, 0.05, 0.13, 1200)
    clips["shot_heavy_rifle"] = gunshot(sy(13), 0.55, 0.006, 2000, 130, 45, 0.06, 0.15, 900)
    clips["shot_smg"] = gunshot(sy(14), 0.28, 0.004, 3500, 200, 70, 0.025, 0.07, 1400, peak=0.85)
    clips["shot_shotgun"] = gunshot(sy(15), 0.8, 0.008, 1500, 110, 35, 0.09, 0.22, 700)
    clips["shot_sniper"] = gunshot(sy(16), 1.2, 0.004, 3500, 140, 40, 0.07, 0.35, 1000)
    clips["knife_swing"] = whoosh(sy(17), 0.25, 700, 3000, 0.7)
    s = sy(18)
    clips["empty_click"] = s.normalise(mechanical(s, 3200, 0.06, 8.0, 0.004), 0.6)
    s = sy(19)
    reload_clip = s.silence(0.9)
    s.place(reload_clip, s.gain(mechanical(s, 1800, 0.08, 5.0, 0.01), 0.7), 0.0)  # magazine out
    slide = s.decay(s.bandpass(s.noise(0.15), 2500, 2.0), 0.03, 0.05)
    s.place(reload_clip, s.gain(slide, 0.4), 0.12)
    s.place(reload_clip, mechanical(s, 1200, 0.08, 4.0, 0.015), 0.45)  # magazine in
    s.place(reload_clip, s.gain(mechanical(s, 2600, 0.06, 6.0, 0.008), 0.9), 0.7)  # the bolt
    s.place(reload_clip, s.gain(mechanical(s, 2000, 0.06, 6.0, 0.008), 0.8), 0.76)
    clips["reload"] = s.normalise(reload_clip[: s.n(0.9)], 0.7)
    s = sy(20)
    thud = s.decay(s.lowpass(s.noise(0.18), 450), 0.001, 0.04)
    thump = s.decay(s.sweep(120, 60, 0.18), 0.001, 0.05)
    slap = s.decay(s.bandpass(s.noise(0.18), 1400, 2.0), 0.0005, 0.01)
    clips["hit_body"] = s.normalise([a + 0.8 * b + 0.4 * c for a, b, c in zip(thud, thump, slap)], 0.8)
    s = sy(21)
    chip = s.decay(s.highpass(s.noise(0.3), 1800), 0.0003, 0.012)
    grit = s.decay(s.bandpass(s.noise(0.3), 900, 1.5), 0.001, 0.05)
    ping = s.decay(s.sweep(2600, 1700, 0.3, 1.0), 0.002, 0.07)
    clips["hit_wall"] = s.normalise([a + 0.5 * b + 0.12 * c for a, b, c in zip(chip, grit, ping)], 0.75)
    # The enemy's gun heard from across the room: darker and with more of the room in it.
    clips["enemy_shot"] = gunshot(sy(22), 0.6, 0.004, 1600, 140, 50, 0.05, 0.2, 700, peak=0.9)
    s = sy(23)
    death = s.silence(0.9)
    s.place(death, voice(s, 0.5, 210, 110, [(700, 1.0), (1150, 0.6), (2600, 0.2)], 0.12, 0.7), 0.0)
    fall = s.decay(s.lowpass(s.noise(0.3), 300), 0.002, 0.07)
    s.place(death, s.normalise(fall, 0.6), 0.55)
    clips["enemy_death"] = s.normalise(death[: s.n(0.9)], 0.8)
    s = sy(24)
    throw = s.silence(0.45)
    s.place(throw, s.gain(mechanical(s, 3800, 0.05, 8.0, 0.006), 0.6), 0.0)  # the pin
    s.place(throw, whoosh(s, 0.3, 400, 1500, 0.6), 0.12)
    clips["grenade_throw"] = s.normalise(throw[: s.n(0.45)], 0.6)
    clips["grenade_blast"] = blast(sy(25), 1.8, 260, 90, 28)
    clips["barrel_blast"] = blast(sy(26), 2.0, 320, 75, 25, ring=(410, 690, 1130))
    s = sy(27)
    pick = s.silence(0.35)
    s.place(pick, s.gain(mechanical(s, 1500, 0.06, 4.0, 0.012), 0.8), 0.0)
    s.place(pick, s.gain(mechanical(s, 2400, 0.06, 5.0, 0.01), 0.7), 0.07)
    shine = s.decay(s.bandpass(s.noise(0.2), lambda t: 2000 + 8000 * t, 12.0), 0.01, 0.06)
    s.place(pick, s.gain(shine, 1.5), 0.1)
    clips["pickup"] = s.normalise(pick[: s.n(0.35)], 0.65)
    s = sy(28)
    hurt = s.silence(0.4)
    s.place(hurt, voice(s, 0.3, 170, 120, [(600, 1.0), (1000, 0.5), (2400, 0.15)], 0.08, 0.6), 0.02)
    s.place(hurt, s.normalise(s.decay(s.lowpass(s.noise(0.12), 350), 0.001, 0.03), 0.5), 0.0)
    clips["player_hurt"] = s.normalise(hurt[: s.n(0.4)], 0.75)
    for name, seed, cut in (("footstep_a", 29, 700), ("footstep_b", 30, 550)):
        s = sy(seed)
        heel = s.decay(s.lowpass(s.noise(0.14), cut), 0.002, 0.02)
        grit = s.decay(s.bandpass(s.noise(0.14), 2500, 1.2), 0.01, 0.02)
        clips[name] = s.normalise([a + 0.25 * b for a, b in zip(heel, grit)], 0.45)
    return clips


# ---- Music: a minute that does not repeat ----

def music(seconds, rate, seed):
    """A minute of driving minor-key music at 120 beats a minute: kick, snare and hats, a bass
    line, a pad and a lead whose phrases the seeded generator varies bar by bar, in sections
    that change the chords, so nothing comes back within the minute; it loops at a bar line."""
    sy = Synth(rate, seed)
    beat = 0.5
    bars = int(round(seconds / (4 * beat)))
    out = [0.0] * sy.n(bars * 4 * beat)
    kick = sy.decay(sy.sweep(110, 40, 0.25, 0.4), 0.001, 0.08)
    snare = [a + 0.4 * b for a, b in zip(sy.decay(sy.bandpass(sy.noise(0.2), 1800, 0.8), 0.001, 0.06),
                                         sy.decay(sy.sweep(220, 160, 0.2), 0.001, 0.04))]
    hat = sy.decay(sy.highpass(sy.noise(0.05), 3000), 0.0005, 0.012)
    # Chords as a root in semitones above A2 and a minor or major third.
    sections = [
        ("intro", 4, [(0, 3), (0, 3), (-4, 4), (-2, 4)]),
        ("a", 8, [(0, 3), (-4, 4), (3, 4), (-2, 4)]),
        ("b", 8, [(5, 3), (0, 3), (-4, 4), (-5, 4)]),
        ("break", 4, [(-4, 4), (-2, 4), (0, 3), (0, 3)]),
        ("c", 6, [(0, 3), (7, 3), (5, 3), (-2, 4), (-4, 4), (-5, 4)]),
    ]
    scale = [0, 2, 3, 5, 7, 8, 10]  # natural minor
    a2 = 110.0
    bar = 0
    cache = {}

    def tone(freq, length, shape, cut, tau):
        key = (round(freq, 2), length, shape, cut, tau)
        if key not in cache:
            raw = sy.sweep(freq, freq, length, 1.0, shape)
            cache[key] = sy.decay(sy.lowpass(raw, cut), 0.005, tau, hold=length * 0.3)
        return cache[key]

    previous = 4
    for name, count, chords in sections:
        for k in range(count):
            if bar >= bars:
                break
            t0 = bar * 4 * beat
            root, third = chords[k % len(chords)]
            f_root = a2 * 2 ** (root / 12)
            drums = name != "break"
            for b in range(4):
                t = t0 + b * beat
                if drums or b == 0:
                    sy.place(out, sy.gain(kick, 0.4), t)
                if drums and name != "intro" and b == 3 and sy.rng.random() < 0.5:
                    sy.place(out, sy.gain(kick, 0.35), t + beat / 2)
                if drums and b in (1, 3):
                    sy.place(out, sy.gain(snare, 0.3), t)
                for h in range(2):
                    if drums or h == 1:
                        sy.place(out, sy.gain(hat, 0.12 if h else 0.07), t + h * beat / 2)
                # The bass in eighths on the root, with the fifth now and then.
                for h in range(2):
                    f = f_root / 2 * (1.5 if sy.rng.random() < 0.2 else 1.0)
                    sy.place(out, sy.gain(tone(f, beat / 2, "saw", 500, 0.12), 0.22), t + h * beat / 2)
            # The pad: the chord held for the bar, soft.
            for interval in (0, third, 7):
                f = f_root * 2 ** (interval / 12)
                sy.place(out, sy.gain(tone(f, 4 * beat, "saw", 900, 1.2), 0.06), t0)
            # The lead, from the second section on: a walk over the scale, one step at a time
            # mostly, in quarters and eighths the generator picks afresh for every bar.
            if name not in ("intro", "break"):
                t = t0
                while t < t0 + 4 * beat - 1e-9:
                    length = beat if sy.rng.random() < 0.6 else beat / 2
                    previous = max(0, min(13, previous + sy.rng.choice((-2, -1, -1, 1, 1, 2, 0))))
                    degree = scale[previous % 7] + 12 * (previous // 7)
                    f = a2 * 4 * 2 ** (degree / 12)
                    if sy.rng.random() < 0.85:
                        sy.place(out, sy.gain(tone(f, length, "voice", 2500, 0.25), 0.09), t)
                    t += length
            bar += 1
    # The loop's seam: whatever rings past the last bar fades into the start.
    total = sy.n(bars * 4 * beat)
    spill = out[total:]
    out = out[:total]
    for i, s in enumerate(spill):
        out[i % total] += s
    return sy.normalise(out, 0.45)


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
            "click.wav": (click(0.05, rate), rate),
            "background.wav": (music(60.0, MUSIC_RATE, 7), MUSIC_RATE),
            "story1.wav": (story(3.0, rate), rate),
        }
        for name, samples in effects(FX_RATE).items():
            sounds[name + ".wav"] = (samples, FX_RATE)
    os.makedirs(out, exist_ok=True)
    total = 0
    for name, entry in sounds.items():
        samples, clip_rate = entry if isinstance(entry, tuple) else (entry, rate)
        path = os.path.join(out, name)
        write(path, samples, clip_rate)
        total += os.path.getsize(path)
        print("%s: %.3f s, %d bytes" % (os.path.normpath(path), len(samples) / clip_rate, os.path.getsize(path)))
    print("%d files, %d bytes" % (len(sounds), total))


if __name__ == "__main__":
    main()
