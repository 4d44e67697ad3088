#!/usr/bin/env python3
"""Test audio for the fingerprint and the duplicate finder, made with Python's
standard wave module: a few tones whose levels change every quarter second, so
that the energy of every frequency band moves from one window to the next.

    make_audio.py OUT.wav --seconds S --seed N [--rate R] [--channels C]
                  [--silence FROM TO] [--gain G]

--silence makes the span from FROM to TO seconds digital silence; --gain
scales every sample. The same arguments give the same file byte for byte."""
import argparse
import math
import random
import struct
import wave

SEGMENT = 0.25
# One tone in the middle of each band of the fingerprint, whose scale puts
# 20,000 "Hz" at the highest frequency of 32,000 Hz sound, 16,000 Hz.
EDGES = [0, 100, 200, 300, 400, 510, 630, 770, 920, 1080, 1270, 1480, 1720, 2000, 2320, 2700, 3150, 3700, 4400,
         5300, 6400, 7700, 9500, 12000, 15500, 20000]
TONES = [0.8 * (low + high) / 2 for low, high in zip(EDGES, EDGES[1:])]


def samples(seconds, rate, seed, silence, gain):
    rng = random.Random(seed)
    segments = int(math.ceil(seconds / SEGMENT))
    levels = [[rng.uniform(0.002, 0.04) for _ in TONES] for _ in range(segments)]
    phases = [rng.random() * 2 * math.pi for _ in TONES]
    steps = [2 * math.pi * f / rate for f in TONES]
    for i in range(int(seconds * rate)):
        if silence and silence[0] * rate <= i < silence[1] * rate:
            yield 0
            continue
        level = levels[int(i / rate / SEGMENT)]
        value = gain * sum(l * math.sin(p + s * i) for l, p, s in zip(level, phases, steps))
        yield max(-32768, min(32767, int(value * 32767)))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("out")
    parser.add_argument("--seconds", type=float, required=True)
    parser.add_argument("--seed", type=int, required=True)
    parser.add_argument("--rate", type=int, default=44100)
    parser.add_argument("--channels", type=int, default=2)
    parser.add_argument("--silence", type=float, nargs=2, metavar=("FROM", "TO"))
    parser.add_argument("--gain", type=float, default=1.0)
    args = parser.parse_args()
    with wave.open(args.out, "wb") as out:
        out.setnchannels(args.channels)
        out.setsampwidth(2)
        out.setframerate(args.rate)
        frames = bytearray()
        for value in samples(args.seconds, args.rate, args.seed, args.silence, args.gain):
            frames += struct.pack("<h", value) * args.channels
        out.writeframes(bytes(frames))


if __name__ == "__main__":
    main()
