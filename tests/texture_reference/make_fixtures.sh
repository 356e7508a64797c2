#!/usr/bin/env bash
# Makes what our texture records are checked against: small pictures of our own
# (make_sources.py) as PNG files for gfxpak to put into records, and DDS files
# ImageMagick wrote from them as DXT1 and DXT5 with mipmaps, each level with the
# pixels ImageMagick decodes from it (red, green, blue, alpha, 8 bits a channel,
# rows from the top). Nothing made here is kept in the repository.
#
# ImageMagick decodes the main level of a DDS file only, its mipmaps never, so
# each level below the main one is cut out into a DDS file of its own (the
# header ImageMagick wrote, with that level's size and no mipmaps) and decoded
# from there: FILE.N.dds and FILE.N.rgba for level N, FILE.rgba for the main
# level of the whole file.
#
# ImageMagick's DDS writer takes dds:compression=dxt1, dxt5 or none; any other
# value, dxt3 included, gives DXT5. It writes no transparent DXT1 texels: its
# DXT1 blocks are opaque whatever the picture's alpha.
#
# Usage: make_fixtures.sh OUTDIR   (OUTDIR is emptied first)
# Exits 77 (skipped) when ImageMagick, or its DDS coder, is absent.
#
# OUTDIR/manifest.txt: a first line "# tools: ..." naming the versions used,
# then one line a file, fields separated by tabs:
#   source  FILE.png  WIDTH  HEIGHT                a picture for gfxpak
#   im      FILE  KIND  WIDTH  HEIGHT  LEVELS      a DDS file ImageMagick wrote
# KIND is dxt1 or dxt5; LEVELS counts the main level.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source-path=SCRIPTDIR source=../support/imagemagick.sh
. "$here/../support/imagemagick.sh"
start_dds_fixtures texture "$here/make_sources.py" "$@"

# Each source with the mipmaps ImageMagick is asked for: the whole chain, part
# of it, and none for sides that are not powers of two.
sources=("photo64x32 6" "cutout16x16 2" "ramp8x2 3" "noise13x7 0")
# ImageMagick chooses DXT1 when the picture has no alpha channel, asked for
# DXT5 or not; so the channel is taken off or set for each kind.
variants=("dxt1 -alpha off" "dxt5 -alpha set")

decode=("$convert")
for entry in "${sources[@]}"; do
  read -r name mipmaps <<<"$entry"
  read -r width height < <("$identify" -format '%w %h\n' "src/$name.pam")
  "$convert" "src/$name.pam" -define png:exclude-chunk=date,time "PNG32:src/$name.png"
  printf 'source\tsrc/%s.png\t%s\t%s\n' "$name" "$width" "$height" >>"$manifest"
  for variant in "${variants[@]}"; do
    read -r kind options <<<"$variant"
    file=im_${name}_$kind.dds
    # shellcheck disable=SC2086  # the options are words
    "$convert" "src/$name.pam" $options -define dds:compression="$kind" -define dds:mipmaps="$mipmaps" "$file"
    # Cuts the levels out, checking on the way that the file is what it was
    # made to be: a newer ImageMagick choosing another layout must not quietly
    # change what is tested. Prints the number of levels.
    levels=$(python3 - "$file" "$kind" "$width" "$height" "$((mipmaps + 1))" <<'EOF'
import struct
import sys

path, kind, width, height, want_levels = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
data = open(path, "rb").read()


def fail(message):
    print(f"make_fixtures: {path}: {message}", file=sys.stderr)
    sys.exit(1)


if data[:4] != b"DDS " or struct.unpack_from("<I", data, 4)[0] != 124:
    fail("no DDS header")
fourcc = data[84:88].decode("latin-1")
if fourcc != kind.upper():
    fail(f"holds {fourcc!r}, not {kind.upper()}")
if struct.unpack_from("<II", data, 12) != (height, width):
    fail("of another size")
block = 8 if kind == "dxt1" else 16
sizes = []
w, h = width, height
for _ in range(want_levels):
    sizes.append(max(1, (w + 3) // 4) * max(1, (h + 3) // 4) * block)
    w, h = max(1, w // 2), max(1, h // 2)
if 128 + sum(sizes) != len(data):
    fail(f"{len(data)} bytes, not the {128 + sum(sizes)} of {want_levels} levels")
count = struct.unpack_from("<I", data, 28)[0]
# The count is left 1 without mipmaps, and then means the same as 0.
if count != want_levels and not (want_levels == 1 and count == 0):
    fail(f"announces {count} levels, not {want_levels}")

at = 128 + sizes[0]
for level in range(1, want_levels):
    header = bytearray(data[:128])
    struct.pack_into("<II", header, 12, max(1, height >> level), max(1, width >> level))
    struct.pack_into("<I", header, 20, sizes[level])  # the main level's byte count
    struct.pack_into("<I", header, 28, 0)
    flags = struct.unpack_from("<I", header, 8)[0] & ~0x20000  # no mipmap count
    struct.pack_into("<I", header, 8, flags)
    caps = struct.unpack_from("<I", header, 108)[0] & ~0x400008  # neither mipmapped nor complex
    struct.pack_into("<I", header, 108, caps)
    open(f"{path[:-4]}.{level}.dds", "wb").write(bytes(header) + data[at:at + sizes[level]])
    at += sizes[level]
print(want_levels)
EOF
)
    decode+=("${file}[0]" -depth 8 -write "rgba:$file.rgba" +delete)
    for ((level = 1; level < levels; level++)); do
      decode+=("${file%.dds}.$level.dds" -depth 8 -write "rgba:${file%.dds}.$level.rgba" +delete)
    done
    printf 'im\t%s\t%s\t%s\t%s\t%s\n' "$file" "$kind" "$width" "$height" "$levels" >>"$manifest"
  done
done
# Every level's pixels in one run of ImageMagick. The list is empty by the end,
# and convert fails on an empty list: a blank picture goes to null: instead.
"${decode[@]}" xc:none null:

mv "$manifest" manifest.txt
echo "make_fixtures: $(($(wc -l <manifest.txt) - 1)) entries in $out"
