#!/usr/bin/env python3
"""Writes the small pictures the DDS fixtures are made from, the same bytes on
every run: odd sides and sides of powers of two (ImageMagick writes mipmaps
only for those), opaque pictures and pictures with alpha (smooth, and cut out
at 0 and 255, which makes DXT1 use its transparent texel).

Usage: make_sources.py OUTDIR
"""
import os
import sys

sys.dont_write_bytecode = True  # nothing left in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from picture_sources import grain, noise, output_folder, write_pam, write_ppm  # noqa: E402


def main():
    folder = output_folder()

    cells = noise(7, 13, 7)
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

    shades = grain(11, 32, 32, 24)

    def photo(x, y):
        shade = shades[(x, y)]
        return (min(255, 7 * x + shade), min(255, 5 * y + 2 * x), min(255, 240 - 6 * y + shade))
    write_ppm(os.path.join(folder, "photo32x32.ppm"), 32, 32, photo)

    write_ppm(os.path.join(folder, "dot1x1.ppm"), 1, 1, lambda x, y: (12, 200, 99))


if __name__ == "__main__":
    main()
