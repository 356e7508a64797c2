#!/usr/bin/env python3
"""Writes the small pictures the DDS fixtures are made from, the same bytes on
every run: odd sides and sides of powers of two (ImageMagick writes mipmaps
only for those), opaque pictures and pictures with alpha (smooth, and cut out
at 0 and 255, which makes DXT1 use its transparent texel).

Usage: make_sources.py OUTDIR
"""
import os
import sys


def numbers(seed):
    """A small linear congruential sequence: noise that needs no library."""
    state = seed
    while True:
        state = (state * 1103515245 + 12345) & 0x7FFFFFFF
        yield (state >> 16) & 0xFF


def write_ppm(path, width, height, pixel):
    with open(path, "wb") as out:
        out.write(b"P6\n%d %d\n255\n" % (width, height))
        for y in range(height):
            for x in range(width):
                out.write(bytes(pixel(x, y)[:3]))


def write_pam(path, width, height, pixel):
    with open(path, "wb") as out:
        out.write(b"P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n" % (width, height))
        for y in range(height):
            for x in range(width):
                out.write(bytes(pixel(x, y)))


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)

    noise = numbers(7)
    cells = {(x, y): (next(noise), next(noise), next(noise)) for y in range(7) for x in range(13)}
    write_ppm(os.path.join(folder, "noise13x7.ppm"), 13, 7, lambda x, y: cells[(x, y)])

    # Alphas between the levels DXT3's and DXT5's codes hold, 0 and 255 among them.
    alphas = [0, 255, 17, 128, 200, 64, 1, 254, 99, 33, 180, 77, 240, 5, 150]
    write_pam(os.path.join(folder, "alpha5x3.pam"), 5, 3,
              lambda x, y: (40 * x + 20, 90 * y + 10, 255 - 30 * x - 40 * y, alphas[y * 5 + x]))

    # A cut-out: opaque blobs on a transparent ground of another colour.
    def cutout(x, y):
        inside = (x - 3.5) ** 2 + (y - 3.5) ** 2 < 9 or (x + y) % 7 == 0
        return (200, 30 + 25 * x, 10 + 30 * y, 255) if inside else (20, 220, 90, 0)
    write_pam(os.path.join(folder, "cutout8x8.pam"), 8, 8, cutout)

    write_pam(os.path.join(folder, "ramp16x8.pam"), 16, 8,
              lambda x, y: (16 * x + 8, 32 * y + 4, 255 - 12 * x - 9 * y, 255 - 15 * x))

    grain = numbers(11)
    shades = {(x, y): next(grain) % 24 for y in range(32) for x in range(32)}
    def photo(x, y):
        shade = shades[(x, y)]
        return (min(255, 7 * x + shade), min(255, 5 * y + 2 * x), min(255, 240 - 6 * y + shade))
    write_ppm(os.path.join(folder, "photo32x32.ppm"), 32, 32, photo)

    write_ppm(os.path.join(folder, "dot1x1.ppm"), 1, 1, lambda x, y: (12, 200, 99))


if __name__ == "__main__":
    main()
