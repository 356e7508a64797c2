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
# Usage: check_written.sh DIR
set -euo pipefail

if [ $# -ne 1 ]; then
  echo "usage: check_written.sh DIR" >&2
  exit 2
fi
dir=$1
convert=convert
[ -x /usr/bin/convert ] && convert=/usr/bin/convert
identify=identify
[ -x /usr/bin/identify ] && identify=/usr/bin/identify

if [ ! -s "$dir/expected.txt" ]; then
  echo "check_written: nothing listed in $dir/expected.txt" >&2
  exit 1
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

failures=0
checked=0
while IFS=$'\t' read -r file format width height; do
  checked=$((checked + 1))
  path=$dir/$file
  if ! described=$("$identify" -format '%m %w %h\n' "$path" 2>"$scratch/identify.err"); then
    echo "FAIL $file: identify refuses it: $(head -n 3 "$scratch/identify.err")"
    failures=$((failures + 1))
    continue
  fi
  if [ "$described" != "$format $width $height" ]; then
    echo "FAIL $file: identify says '$described', expected '$format $width $height'"
    failures=$((failures + 1))
    continue
  fi
  if ! "$convert" "$path" -depth 8 "rgba:$scratch/got.rgba" 2>"$scratch/convert.err"; then
    echo "FAIL $file: convert refuses it: $(head -n 3 "$scratch/convert.err")"
    failures=$((failures + 1))
    continue
  fi
  if ! python3 - "$scratch/got.rgba" "$path.rgba" "$width" "$file" <<'EOF'; then
import sys

got = open(sys.argv[1], "rb").read()
want = open(sys.argv[2], "rb").read()
width = int(sys.argv[3])
name = sys.argv[4]
if len(got) != len(want):
    print(f"FAIL {name}: ImageMagick gives {len(got)} bytes of RGBA, we expect {len(want)}")
    sys.exit(1)
off = []
for i in range(0, len(want), 4):
    w = want[i:i + 4]
    g = got[i:i + 4]
    if (g[3] != w[3]) if w[3] == 0 else (g != w):
        off.append((i // 4, tuple(g), tuple(w)))
if off:
    at, g, w = off[0]
    print(f"FAIL {name}: {len(off)} pixels differ; first at ({at % width}, {at // width}): "
          f"ImageMagick {g}, we expect {w}")
    sys.exit(1)
EOF
    failures=$((failures + 1))
  fi
done <"$dir/expected.txt"

echo "check_written: $checked files, $failures failed"
[ "$failures" -eq 0 ]
