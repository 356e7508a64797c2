#!/usr/bin/env bash
# Checks the picture files our writers made (picture_reference_tests) with
# ImageMagick: each listed in DIR/expected.txt (file, format as identify names
# it, width, height) must be one picture of that format and size, and must read
# as the pixels our own loader read from it, beside it as FILE.rgba.
#
# What is compared: red, green, blue and alpha of every pixel, except that a
# pixel we expect fully transparent is compared by its alpha alone. A GIF's
# transparent entry still has a colour in the table, but no reader owes anyone
# that colour for a pixel that is not seen, and ImageMagick gives such pixels
# as 0, 0, 0, 0. BMP and PCX hold no alpha: we expect them opaque, and
# ImageMagick reads them so, so their alpha is compared like any other.
#
# ImageMagick starts once for all the files' descriptions and once for all
# their pixels: started twice a file, it took most of this test's time. Only
# when a batch fails is each file taken on its own, to say which one and why.
#
# Usage: check_written.sh DIR
set -euo pipefail

if [ $# -ne 1 ]; then
  echo "usage: check_written.sh DIR" >&2
  exit 2
fi
convert=convert
[ -x /usr/bin/convert ] && convert=/usr/bin/convert
identify=identify
[ -x /usr/bin/identify ] && identify=/usr/bin/identify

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


# Descriptions: one line a picture, so a file of more than one picture shows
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
for (file, format, width, height), path in zip(expected, paths):
    if path in refused:
        fail(f"FAIL {file}: identify refuses it: {refused[path]}")
        continue
    got = described.get(path, [])
    text = "\n".join(got)
    if text != f"{format} {width} {height}":
        fail(f"FAIL {file}: identify says '{text}', expected '{format} {width} {height}'")
        continue
    readable.append((file, width, path))

with tempfile.TemporaryDirectory() as scratch:
    # Every picture's pixels in one run, each written out on its own.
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

    for (file, width, path), out in zip(readable, outputs):
        if not os.path.exists(out):
            continue
        got = open(out, "rb").read()
        want = open(path + ".rgba", "rb").read()
        if len(got) != len(want):
            fail(f"FAIL {file}: ImageMagick gives {len(got)} bytes of RGBA, we expect {len(want)}")
            continue
        off = []
        for i in range(0, len(want), 4):
            w = want[i:i + 4]
            g = got[i:i + 4]
            if (g[3] != w[3]) if w[3] == 0 else (g != w):
                off.append((i // 4, tuple(g), tuple(w)))
        if off:
            at, g, w = off[0]
            fail(f"FAIL {file}: {len(off)} pixels differ; first at ({at % width}, {at // width}): "
                 f"ImageMagick {g}, we expect {w}")

print(f"check_written: {len(expected)} files, {failures} failed")
sys.exit(1 if failures else 0)
EOF
