#!/usr/bin/env python3
"""Composes the background music: a calm pad over four chords with a few soft bell notes, written
as a mono 16-bit WAV at 44.1 kHz. Every note is added modulo the piece's length, so the tail of the
last chord rings on into the first one and the piece loops without a seam or a click.

Usage: compose_music.py OUT.wav
"""
import array
import math
import random
import sys
import wave

RATE = 44100
BAR = 6.0  # seconds per chord
CHORDS = [  # MIDI notes: Cmaj7, Am7, Fmaj7, G6 (sus), twice around
    [48, 55, 64, 71], [45, 52, 60, 67], [41, 48, 57, 64], [43, 50, 59, 64],
    [48, 55, 64, 67], [45, 52, 60, 64], [41, 48, 57, 60], [43, 50, 55, 62],
]
PENTATONIC = [72, 74, 76, 79, 81, 84]


def freq(note):
    return 440.0 * 2 ** ((note - 69) / 12)


def add_note(buf, start, length, note, level, attack, release, harmonics, decay=None):
    """Adds one note to buf (wrapping at its end). decay: exponential decay time for bells."""
    n = len(buf)
    f = freq(note)
    samples = int(length * RATE)
    a, r = int(attack * RATE), int(release * RATE)
    first = int(start * RATE)
    w = 2 * math.pi * f / RATE
    for i in range(samples):
        if i < a:
            env = 0.5 - 0.5 * math.cos(math.pi * i / a)
        elif i > samples - r:
            env = 0.5 - 0.5 * math.cos(math.pi * (samples - i) / r)
        else:
            env = 1.0
        if decay:
            env *= math.exp(-i / (decay * RATE))
        ph = w * i
        v = 0.0
        for k, amp in harmonics:
            v += amp * math.sin(k * ph)
        buf[(first + i) % n] += level * env * v


def main():
    out = sys.argv[1]
    length = BAR * len(CHORDS)
    buf = [0.0] * int(length * RATE)
    pad = [(1, 1.0), (2, 0.18), (3, 0.05)]
    for c, chord in enumerate(CHORDS):
        for note in chord:
            # each chord swells in and fades under the next one
            add_note(buf, c * BAR - 1.0, BAR + 2.0, note, 0.11, 2.0, 2.5, pad)
        add_note(buf, c * BAR - 0.5, BAR + 1.0, chord[0] - 12, 0.10, 1.0, 2.0, [(1, 1.0), (2, 0.1)])
    rng = random.Random(5)
    bell = [(1, 1.0), (2.76, 0.12), (5.4, 0.04)]
    t = 1.5
    while t < length - 0.5:
        chord = CHORDS[int(t // BAR)]
        # bells stay on notes of the scale that the chord holds, an octave above the pad
        choices = [p for p in PENTATONIC if p % 12 in {x % 12 for x in chord}] or PENTATONIC
        add_note(buf, t, 3.0, rng.choice(choices), 0.07, 0.01, 0.5, bell, decay=0.9)
        t += rng.choice([1.5, 1.5, 3.0, 3.0, 4.5])
    peak = max(abs(v) for v in buf)
    data = array.array("h", (int(v / peak * 0.9 * 32767) for v in buf))
    with wave.open(out, "wb") as wav:
        wav.setnchannels(1)
        wav.setsampwidth(2)
        wav.setframerate(RATE)
        wav.writeframes(data.tobytes())


if __name__ == "__main__":
    main()
