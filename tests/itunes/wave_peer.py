#!/usr/bin/env python3
"""The independent peer of the WAV reader: writes WAVE files of 8, 16 and 32
bits with Python's standard wave module, reads each back with the same module
and prints, as JSON, the samples of every channel as that module reads them.

    wave_peer.py FOLDER"""
import json
import os
import random
import struct
import sys
import wave

FORMATS = {1: "B", 2: "h", 4: "i"}  # 8-bit WAVE samples are unsigned


def write(path, width, channels, frames, rng):
    low, high = (0, 255) if width == 1 else (-(1 << (8 * width - 1)), (1 << (8 * width - 1)) - 1)
    values = [rng.randint(low, high) for _ in range(frames * channels)]
    # The extremes are always among them.
    values[:2] = [low, high]
    with wave.open(path, "wb") as out:
        out.setnchannels(channels)
        out.setsampwidth(width)
        out.setframerate(22050)
        out.writeframes(struct.pack("<%d%s" % (len(values), FORMATS[width]), *values))


def read(path):
    with wave.open(path, "rb") as w:
        width, channels = w.getsampwidth(), w.getnchannels()
        raw = w.readframes(w.getnframes())
    values = struct.unpack("<%d%s" % (len(raw) // width, FORMATS[width]), raw)
    return [list(values[c::channels]) for c in range(channels)]


def main():
    folder = sys.argv[1]
    rng = random.Random(7)
    result = {}
    for width in (1, 2, 4):
        for channels in (1, 2):
            name = "peer_%dbit_%dch.wav" % (8 * width, channels)
            path = os.path.join(folder, name)
            write(path, width, channels, 500, rng)
            result[name] = read(path)
    json.dump(result, sys.stdout)


if __name__ == "__main__":
    main()
