"""What the DDS and texture fixtures' make_sources.py share: noise that needs
no library, so the pictures are the same bytes on every run and machine, and
the netpbm files ImageMagick reads them from."""
import os
import sys


def output_folder():
    """The folder named on the command line, made if need be."""
    if len(sys.argv) != 2:
        sys.exit(f"usage: {os.path.basename(sys.argv[0])} OUTDIR")
    os.makedirs(sys.argv[1], exist_ok=True)
    return sys.argv[1]


def numbers(seed):
    """A small linear congruential sequence."""
    state = seed
    while True:
        state = (state * 1103515245 + 12345) & 0x7FFFFFFF
        yield (state >> 16) & 0xFF


def noise(seed, width, height):
    """Red, green and blue of every pixel, by (x, y), drawn row by row."""
    drawn = numbers(seed)
    return {(x, y): (next(drawn), next(drawn), next(drawn)) for y in range(height) for x in range(width)}


def grain(seed, width, height, span):
    """A number below `span` for every pixel, by (x, y), drawn row by row."""
    drawn = numbers(seed)
    return {(x, y): next(drawn) % span for y in range(height) for x in range(width)}


def write_ppm(path, width, height, pixel):
    """`pixel(x, y)` gives red, green and blue; any alpha after them is left out."""
    with open(path, "wb") as out:
        out.write(b"P6\n%d %d\n255\n" % (width, height))
        for y in range(height):
            for x in range(width):
                out.write(bytes(pixel(x, y)[:3]))


def write_pam(path, width, height, pixel):
    """`pixel(x, y)` gives red, green, blue and alpha."""
    with open(path, "wb") as out:
        out.write(b"P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n" % (width, height))
        for y in range(height):
            for x in range(width):
                out.write(bytes(pixel(x, y)))
