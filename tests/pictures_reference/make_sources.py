#!/usr/bin/env python3
"""Writes the source pictures the reference fixtures are made from, into the
folder given: smooth gradients with seeded noise, at odd sizes so that row
padding matters, one with varied alpha, some with few colours for the
palettised formats. The same bytes on every run and every machine: the noise
comes from a generator of our own, not from a library whose sequence may
change between versions."""

import sys
from pathlib import Path


class Noise:
    """A 32-bit linear congruential generator; plenty for picture noise."""

    def __init__(self, seed):
        self.state = seed & 0xFFFFFFFF

    def next(self, span):
        self.state = (self.state * 1664525 + 1013904223) & 0xFFFFFFFF
        return (self.state >> 8) % span


def clamp(v):
    return max(0, min(255, v))


def write_pnm(path, magic, width, height, data):
    path.write_bytes(b"%s\n%d %d\n255\n" % (magic, width, height) + bytes(data))


def write_pam(path, width, height, data):
    header = b"P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n" % (width, height)
    path.write_bytes(header + bytes(data))


def gradient(width, height, seed):
    noise = Noise(seed)
    out = []
    for y in range(height):
        for x in range(width):
            r = x * 255 // (width - 1)
            g = y * 255 // (height - 1)
            b = (x + y) * 255 // (width + height - 2)
            out += [clamp(r + noise.next(17) - 8), clamp(g + noise.next(17) - 8), clamp(255 - b + noise.next(17) - 8)]
    return out


def with_alpha(width, height, seed):
    """Colour as `gradient`; alpha from fully clear on the left to opaque on
    the right, with a clear band and an opaque band so both ends occur often."""
    rgb = gradient(width, height, seed)
    noise = Noise(seed ^ 0x5A5A)
    out = []
    for y in range(height):
        for x in range(width):
            i = (y * width + x) * 3
            if y < 3:
                a = 0
            elif y >= height - 3:
                a = 255
            else:
                a = clamp(x * 255 // (width - 1) + noise.next(9) - 4)
            out += rgb[i:i + 3] + [a]
    return out


def palette_colours(count, seed):
    noise = Noise(seed)
    colours = []
    while len(colours) < count:
        c = (noise.next(256), noise.next(256), noise.next(256))
        if c not in colours:
            colours.append(c)
    return colours


def few(width, height, count, seed):
    """Blocks of colour with a sprinkling of other entries, every entry used."""
    colours = palette_colours(count, seed)
    noise = Noise(seed + 1)
    out = []
    for y in range(height):
        for x in range(width):
            k = ((x // 5) + (y // 4) * 3) % count
            if noise.next(7) == 0:
                k = noise.next(count)
            out += list(colours[k])
    return out


def few_with_clear(width, height, seed):
    """Eight colours, one of them fully transparent (a binary alpha, as GIF and a
    PNG palette with transparency can hold)."""
    rgb = few(width, height, 8, seed)
    clear = palette_colours(8, seed)[3]
    out = []
    for i in range(width * height):
        c = rgb[i * 3:i * 3 + 3]
        out += c + [0 if tuple(c) == clear else 255]
    return out


def grey(width, height, seed):
    noise = Noise(seed)
    return [clamp((x * 2 + y * 3) * 255 // (2 * (width - 1) + 3 * (height - 1)) + noise.next(11) - 5)
            for y in range(height) for x in range(width)]


def main():
    out = Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    write_pnm(out / "grad37.ppm", b"P6", 37, 23, gradient(37, 23, 1))
    write_pnm(out / "grad61.ppm", b"P6", 61, 40, gradient(61, 40, 2))
    write_pam(out / "alpha37.pam", 37, 23, with_alpha(37, 23, 3))
    write_pnm(out / "few61.ppm", b"P6", 61, 40, few(61, 40, 12, 4))
    write_pnm(out / "few16.ppm", b"P6", 37, 23, few(37, 23, 16, 5))
    write_pnm(out / "many48.ppm", b"P6", 61, 40, few(61, 40, 48, 6))
    write_pam(out / "clear37.pam", 37, 23, few_with_clear(37, 23, 7))
    write_pnm(out / "grey37.pgm", b"P5", 37, 23, grey(37, 23, 8))


if __name__ == "__main__":
    main()
