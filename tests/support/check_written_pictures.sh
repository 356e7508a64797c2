#!/usr/bin/env bash
# Checks the picture files a reference test program wrote with ImageMagick:
# each listed in DIR/expected*.txt (expected.txt, or one a test as
# expected-NAME.txt: file, format as identify names it, width, height, and
# optionally a reference) must be one picture of that format and size, and its
# first picture must read as the reference: red, green, blue and alpha of every
# pixel, exactly. The reference is a file in DIR, by default FILE.rgba, the
# pixels our own code read from FILE; one not ending in .rgba is a picture that
# ImageMagick reads too (a PNG file extracted beside a DDS file, say), so that
# both sides are its reading.
#
# --clear-by-alpha: a pixel we expect fully transparent is compared by its
# alpha alone. A GIF's transparent entry still has a colour in the table, but
# no reader owes anyone that colour for a pixel that is not seen, and
# ImageMagick gives such pixels as 0, 0, 0, 0. Formats without alpha (BMP,
# PCX) we expect opaque, and ImageMagick reads them so, so their alpha is
# compared like any other.
#
# ImageMagick starts once for all the files' descriptions and once for all
# their pixels: started twice a file, it took most of the time. Only when a
# batch fails is each file taken on its own, to say which one and why.
#
# Usage: check_written_pictures.sh [--clear-by-alpha] DIR
# Exits 77 (skipped) when ImageMagick, or the fixtures beside DIR (their
# manifest.txt), are absent.
set -euo pipefail

clear_by_alpha=0
if [ "${1-}" = --clear-by-alpha ]; then
  clear_by_alpha=1
  shift
fi
if [ $# -ne 1 ]; then
  echo "usage: check_written_pictures.sh [--clear-by-alpha] DIR" >&2
  exit 2
fi
# shellcheck source-path=SCRIPTDIR source=imagemagick.sh
. "$(dirname "$0")/imagemagick.sh"
# make_fixtures.sh leaves no manifest when it found no ImageMagick to make them.
if [ -z "$convert" ] || [ -z "$identify" ] || [ ! -e "$(dirname "$1")/manifest.txt" ]; then
  echo "check_written: no ImageMagick or no fixtures; skipped"
  exit 77
fi

exec python3 - "$1" "$convert" "$identify" "$clear_by_alpha" <<'EOF'
import glob
import os
import subprocess
import sys
import tempfile

folder, convert, identify = sys.argv[1], sys.argv[2], sys.argv[3]
clear_by_alpha = sys.argv[4] == "1"
listed = os.path.join(folder, "expected*.txt")
expected = []
for path in sorted(glob.glob(listed)):
    with open(path, encoding="utf-8") as lines:
        for line in lines:
            line = line.rstrip("\n")
            if line:
                fields = line.split("\t")
                if len(fields) not in (4, 5):
                    print(f"check_written: {path}: line not understood: {line}", file=sys.stderr)
                    sys.exit(1)
                file, format, width, height = fields[:4]
                reference = fields[4] if len(fields) == 5 else file + ".rgba"
                expected.append((file, format, int(width), int(height), reference))
if not expected:
    print(f"check_written: nothing listed in {listed}", file=sys.stderr)
    sys.exit(1)


def run(command):
    return subprocess.run(command, capture_output=True)


def first_lines(text, count=3):
    return " ".join(text.decode(errors="replace").splitlines()[:count])


failures = 0


def fail(message):
    global failures
    print(message)
    failures += 1


# Descriptions: one line a picture, so a file that ImageMagick takes for more
# than one picture (a DDS file's mipmaps as pictures of their own, say) shows
# as more lines than files. "[0]" would hide that; the file names say which
# line is whose.
paths = [os.path.join(folder, e[0]) for e in expected]
described = {}
refused = {}
batch = run([identify, "-format", "%i\t%m %w %h\n", *paths])
if batch.returncode == 0:
    for line in batch.stdout.decode(errors="replace").splitlines():
        path, _, text = line.partition("\t")
        described.setdefault(path, []).append(text)
else:
    for path in paths:
        one = run([identify, "-format", "%i\t%m %w %h\n", path])
        if one.returncode != 0:
            refused[path] = first_lines(one.stderr)
        else:
            described[path] = [l.partition("\t")[2] for l in one.stdout.decode(errors="replace").splitlines()]

readable = []
for (file, format, width, height, reference), path in zip(expected, paths):
    if path in refused:
        fail(f"FAIL {file}: identify refuses it: {refused[path]}")
        continue
    text = "\n".join(described.get(path, []))
    if text != f"{format} {width} {height}":
        fail(f"FAIL {file}: identify says '{text}', expected '{format} {width} {height}'")
        continue
    readable.append((file, width, reference))


# The pixels that differ, and by how much at most in the channels compared.
def differences(got, want):
    if got == want:
        return [], 0
    off = []
    largest = 0
    for i in range(0, len(want), 4):
        g = got[i:i + 4]
        w = want[i:i + 4]
        if clear_by_alpha and w[3] == 0:
            g, w = g[3:], w[3:]
        if g != w:
            off.append(i // 4)
            largest = max(largest, *(abs(a - b) for a, b in zip(g, w)))
    return off, largest


with tempfile.TemporaryDirectory() as scratch:
    # Each file, and each reference that is a picture, decoded once.
    decoded = {}
    command = [convert]
    for file, width, reference in readable:
        for picture in (file, reference):
            if picture.endswith(".rgba") or picture in decoded:
                continue
            out = os.path.join(scratch, f"{len(decoded)}.rgba")
            decoded[picture] = out
            command += [os.path.join(folder, picture), "-depth", "8", "-write", f"rgba:{out}", "+delete"]
    # The list is empty by the end, and convert refuses to write an empty list:
    # a blank picture goes to null: instead, or every run would fall back to
    # one convert a file.
    command += ["xc:none", "null:"]
    if decoded and run(command).returncode != 0:
        for picture, out in decoded.items():
            if os.path.exists(out):
                os.remove(out)
            one = run([convert, os.path.join(folder, picture), "-depth", "8", f"rgba:{out}"])
            if one.returncode != 0:
                fail(f"FAIL {picture}: convert refuses it: {first_lines(one.stderr)}")

    def pixels_of(picture):
        path = os.path.join(folder, picture) if picture.endswith(".rgba") else decoded[picture]
        return open(path, "rb").read() if os.path.exists(path) else None

    worst = 0
    pixels = 0
    for file, width, reference in readable:
        got, want = pixels_of(file), pixels_of(reference)
        if want is None and reference.endswith(".rgba"):
            fail(f"FAIL {file}: {reference} is missing")
        # Otherwise convert refused one of the two, and said so above.
        if got is None or want is None:
            continue
        if len(got) != len(want):
            fail(f"FAIL {file}: ImageMagick gives {len(got)} bytes of RGBA, we expect {len(want)} ({reference})")
            continue
        pixels += len(want) // 4
        off, largest = differences(got, want)
        if off:
            at = off[0] * 4
            worst = max(worst, largest)
            fail(f"FAIL {file}: {len(off)} pixels differ from {reference}, by {largest} at most; first at "
                 f"({off[0] % width}, {off[0] // width}): ImageMagick {tuple(got[at:at + 4])}, "
                 f"we expect {tuple(want[at:at + 4])}")

print(f"check_written: {len(expected)} files, {failures} failed; {pixels} pixels, "
      f"largest difference from ours {worst}")
sys.exit(1 if failures else 0)
EOF
