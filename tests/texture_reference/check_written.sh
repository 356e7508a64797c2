#!/usr/bin/env bash
# Checks the DDS files texture_reference_tests left (gfxpak's -edds exports,
# single levels of them, a real pack's blocks under a header of the test's own)
# with ImageMagick: each line of DIR/expected-*.txt names a DDS file, the
# picture it must show (a PNG gfxpak extracted from the same record, which
# ImageMagick reads too, or our own decoding as raw RGBA) and its size. The DDS
# file must be one picture of that size whose pixels (red, green, blue, alpha)
# are exactly the other's.
#
# ImageMagick starts once for all the descriptions and once for all the
# pixels; only when a batch fails is each file taken on its own, to say which.
#
# Usage: check_written.sh DIR
# Exits 77 (skipped) when ImageMagick, or the fixtures beside DIR, are absent.
set -euo pipefail

if [ $# -ne 1 ]; then
  echo "usage: check_written.sh DIR" >&2
  exit 2
fi
# Not /usr/local/bin/convert, a machine-local wrapper around the real one.
convert=/usr/bin/convert
[ -x "$convert" ] || convert=$(command -v convert || true)
identify=/usr/bin/identify
[ -x "$identify" ] || identify=$(command -v identify || true)
# make_fixtures.sh leaves no manifest when it found no ImageMagick to make them.
if [ -z "$convert" ] || [ -z "$identify" ] || [ ! -e "$(dirname "$1")/manifest.txt" ]; then
  echo "check_written: no ImageMagick or no fixtures; skipped"
  exit 77
fi

exec python3 - "$1" "$convert" "$identify" <<'EOF'
import glob
import os
import subprocess
import sys
import tempfile

folder, convert, identify = sys.argv[1], sys.argv[2], sys.argv[3]
expected = []
for listed in sorted(glob.glob(os.path.join(folder, "expected-*.txt"))):
    with open(listed, encoding="utf-8") as lines:
        for line in lines:
            line = line.rstrip("\n")
            if line:
                dds, reference, width, height = line.split("\t")
                expected.append((dds, reference, int(width), int(height)))
if not expected:
    print(f"check_written: nothing listed in {folder}/expected-*.txt", file=sys.stderr)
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


# One line a picture: a file that ImageMagick took for more than one picture
# (its mipmaps as pictures of their own, say) shows as more lines than files.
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
for (dds, reference, width, height), path in zip(expected, paths):
    if path in refused:
        fail(f"FAIL {dds}: identify refuses it: {refused[path]}")
        continue
    text = "\n".join(described.get(path, []))
    if text != f"DDS {width} {height}":
        fail(f"FAIL {dds}: identify says '{text}', expected 'DDS {width} {height}'")
        continue
    readable.append((dds, reference, width, path))

with tempfile.TemporaryDirectory() as scratch:
    # The DDS files' pixels, and the PNG files', in one run. The list is empty
    # by the end, and convert fails on an empty list: a blank picture goes to
    # null: instead.
    decoded = {}
    command = [convert]
    for dds, reference, width, path in readable:
        for file in (dds, reference):
            if file.endswith(".rgba") or file in decoded:
                continue
            out = os.path.join(scratch, f"{len(decoded)}.rgba")
            decoded[file] = out
            command += [os.path.join(folder, file), "-depth", "8", "-write", f"rgba:{out}", "+delete"]
    command += ["xc:none", "null:"]
    if decoded and run(command).returncode != 0:
        for file, out in decoded.items():
            if os.path.exists(out):
                os.remove(out)
            one = run([convert, os.path.join(folder, file), "-depth", "8", f"rgba:{out}"])
            if one.returncode != 0:
                fail(f"FAIL {file}: convert refuses it: {first_lines(one.stderr)}")

    def pixels_of(file):
        path = os.path.join(folder, file) if file.endswith(".rgba") else decoded[file]
        return open(path, "rb").read() if os.path.exists(path) else None

    worst = 0
    pixels = 0
    for dds, reference, width, path in readable:
        got, want = pixels_of(dds), pixels_of(reference)
        if got is None or want is None:
            continue
        if len(got) != len(want):
            fail(f"FAIL {dds}: ImageMagick gives {len(got)} bytes of RGBA, {reference} {len(want)}")
            continue
        pixels += len(want) // 4
        off = [i // 4 for i in range(0, len(want), 4) if got[i:i + 4] != want[i:i + 4]]
        if off:
            at = off[0] * 4
            largest = max(abs(g - w) for g, w in zip(got, want))
            worst = max(worst, largest)
            fail(f"FAIL {dds}: {len(off)} pixels differ from {reference}, by {largest} at most; first at "
                 f"({off[0] % width}, {off[0] // width}): ImageMagick {tuple(got[at:at + 4])}, "
                 f"expected {tuple(want[at:at + 4])}")

print(f"check_written: {len(expected)} DDS files, {failures} failed; {pixels} pixels compared, "
      f"largest difference {worst}")
sys.exit(1 if failures else 0)
EOF
