#!/usr/bin/env python3
"""Writes the pictures the texture fixtures are made from, as PAM files with
alpha, the same bytes on every run: sides of powers of two with mipmap chains
down to 1 x 1 (ImageMagick writes mipmaps only for those), a small one of two
rows whose levels go below a block, and one of odd sides whose edge blocks are
padded. Their alpha: smooth (for DXT3's and DXT5's codes), cut out at 0 and
255 (DXT1's transparent texel), or opaque.

Usage: make_sources.py OUTDIR
"""
import os
import sys

sys.dont_write_bytecode = True  # nothing left in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from picture_sources import grain, noise, output_folder, write_pam  # noqa: E402


def main():
    folder = output_folder()

    # Gradients with grain and a hard edge: blocks that need all four colours,
    # and some that a three-colour block suits better.
    shades = grain(5, 64, 32, 40)

    def photo(x, y):
        s = shades[(x, y)]
        edge = 170 if x > 40 - y // 2 else 20
        return (min(255, 4 * x + s), min(255, edge + s), min(255, 250 - 7 * y + s // 2), min(255, 40 + 3 * x + s))
    write_pam(os.path.join(folder, "photo64x32.pam"), 64, 32, photo)

    # Opaque discs on a transparent ground of another colour.
    def cutout(x, y):
        inside = (x - 5.5) ** 2 + (y - 6) ** 2 < 20 or (x - 13) ** 2 + (y - 3) ** 2 < 5
        return (230, 20 + 12 * x, 15 * y, 255) if inside else (10, 200, 120, 0)
    write_pam(os.path.join(folder, "cutout16x16.pam"), 16, 16, cutout)

    write_pam(os.path.join(folder, "ramp8x2.pam"), 8, 2,
              lambda x, y: (30 * x + 10, 200 - 90 * y, 40 + 25 * x, 255 - 25 * x - 40 * y))

    cells = noise(9, 13, 7)
    write_pam(os.path.join(folder, "noise13x7.pam"), 13, 7, lambda x, y: cells[(x, y)] + (255,))


if __name__ == "__main__":
    main()
