#!/usr/bin/env bash
# Checks the DDS files our writer made (dds_reference_tests) with ImageMagick:
# each listed in DIR/expected.txt (file, format as identify names it, width,
# height) must be one picture of that format and size, and its main level must
# decode to the pixels our own reader decoded from it, beside it as FILE.rgba:
# red, green, blue and alpha of every pixel, exactly.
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
import os
import subprocess
import sys
import tempfile

folder, convert, identify = sys.argv[1], sys.argv[2], sys.argv[3]
listed = os.path.join(folder, "expected.txt")
if not os.path.exists(listed) or os.path.getsize(listed) == 0:
    print(f"check_written: nothing listed in {listed}", file=sys.stderr)
    sys.exit(1)
expected = []
with open(listed, encoding="utf-8") as lines:
    for line in lines:
        line = line.rstrip("\n")
        if line:
            file, format, width, height = line.split("\t")
            expected.append((file, format, int(width), int(height)))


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
for (file, format, width, height), path in zip(expected, paths):
    if path in refused:
        fail(f"FAIL {file}: identify refuses it: {refused[path]}")
        continue
    text = "\n".join(described.get(path, []))
    if text != f"{format} {width} {height}":
        fail(f"FAIL {file}: identify says '{text}', expected '{format} {width} {height}'")
        continue
    readable.append((file, width, path))

with tempfile.TemporaryDirectory() as scratch:
    command = [convert]
    outputs = []
    for i, (file, width, path) in enumerate(readable):
        out = os.path.join(scratch, f"{i}.rgba")
        outputs.append(out)
        command += [path, "-depth", "8", "-write", f"rgba:{out}", "+delete"]
    command.append("null:")
    if readable and run(command).returncode != 0:
        for (file, width, path), out in zip(readable, outputs):
            if os.path.exists(out):
                os.remove(out)
            one = run([convert, path, "-depth", "8", f"rgba:{out}"])
            if one.returncode != 0:
                fail(f"FAIL {file}: convert refuses it: {first_lines(one.stderr)}")

    worst = 0
    pixels = 0
    for (file, width, path), out in zip(readable, outputs):
        if not os.path.exists(out):
            continue
        got = open(out, "rb").read()
        want = open(path + ".rgba", "rb").read()
        if len(got) != len(want):
            fail(f"FAIL {file}: ImageMagick gives {len(got)} bytes of RGBA, we expect {len(want)}")
            continue
        pixels += len(want) // 4
        off = [i // 4 for i in range(0, len(want), 4) if got[i:i + 4] != want[i:i + 4]]
        if off:
            at = off[0] * 4
            largest = max(abs(g - w) for g, w in zip(got, want))
            worst = max(worst, largest)
            fail(f"FAIL {file}: {len(off)} pixels differ, by {largest} at most; first at "
                 f"({off[0] % width}, {off[0] // width}): ImageMagick {tuple(got[at:at + 4])}, "
                 f"we expect {tuple(want[at:at + 4])}")

print(f"check_written: {len(expected)} files, {failures} failed; {pixels} pixels, "
      f"largest difference from our decoding {worst}")
sys.exit(1 if failures else 0)
EOF
