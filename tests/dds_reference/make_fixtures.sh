#!/usr/bin/env bash
# Makes the DDS files our reader is checked against: small pictures of our own
# (make_sources.py), written by ImageMagick as DXT1, DXT5 and uncompressed DDS
# with mipmaps where it writes them, each with the pixels ImageMagick decodes
# from its main level beside it (FILE.rgba: red, green, blue, alpha, 8 bits a
# channel, rows from the top). The sources' own pixels go beside them too, for
# the test program to write its DDS files from. Nothing made here is kept in the
# repository.
#
# ImageMagick's DDS writer takes dds:compression=dxt1, dxt5 or none, in any
# letter case; any other value, dxt3 included, gives DXT5 without a word. It
# writes mipmaps only when both sides are powers of two.
#
# Usage: make_fixtures.sh OUTDIR   (OUTDIR is emptied first)
# Exits 77 (skipped) when ImageMagick, or its DDS coder, is absent.
#
# OUTDIR/manifest.txt: a first line "# tools: ..." naming the versions used,
# then one line a file, fields separated by tabs:
#   source  FILE.rgba  WIDTH  HEIGHT                 a source's pixels
#   im      FILE  KIND  WIDTH  HEIGHT  LEVELS        a DDS file ImageMagick wrote
# KIND is how the levels are stored: dxt1, dxt5, bgra32 or rgb24.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source-path=SCRIPTDIR source=../support/imagemagick.sh
. "$here/../support/imagemagick.sh"
start_dds_fixtures DDS "$here/make_sources.py" "$@"

# The unsigned little-endian 32-bit number at OFFSET.
le32() {
  od -A n -t u4 -j "$2" -N 4 "$1" | tr -d ' '
}

# How a file stores its pixels, from its header: the four-character code, or
# the bit count and alpha mask of an uncompressed one.
stored_kind() {
  local file=$1
  case "$(dd if="$file" bs=1 skip=84 count=4 2>/dev/null | tr -d '\0')" in
    DXT1) echo dxt1 ;;
    DXT5) echo dxt5 ;;
    "")
      case "$(le32 "$file" 88)/$(le32 "$file" 104)" in
        32/4278190080) echo bgra32 ;;
        24/0) echo rgb24 ;;
        *) echo unknown ;;
      esac
      ;;
    *) echo unknown ;;
  esac
}

# Levels the sides allow, and how many of them ImageMagick's three mipmaps give:
# 1 + 3, or the whole chain when it is shorter; 1 for sides not powers of two.
expected_levels() {
  local width=$1 height=$2
  if [ $((width & (width - 1))) -ne 0 ] || [ $((height & (height - 1))) -ne 0 ]; then
    echo 1
    return
  fi
  local side=$((width > height ? width : height)) chain=1
  while [ "$side" -gt 1 ]; do
    side=$((side / 2))
    chain=$((chain + 1))
  done
  echo $((chain < 4 ? chain : 4))
}

# Each source four ways. ImageMagick's choice follows whether the picture has
# an alpha channel, not whether any pixel is transparent: without one it
# writes DXT1 when asked for DXT5, and 24 bits a pixel uncompressed; so the
# channel is set or taken off here to get each kind.
variants=(
  "dxt1 -define dds:compression=dxt1"
  "dxt5 -alpha set -define dds:compression=dxt5"
  "bgra32 -alpha set -define dds:compression=none"
  "rgb24 -alpha off -define dds:compression=none"
)
sources=(src/noise13x7.ppm src/alpha5x3.pam src/cutout8x8.pam src/ramp16x8.pam src/photo32x32.ppm src/dot1x1.ppm)
for source in "${sources[@]}"; do
  name=$(basename "${source%.*}")
  read -r width height < <("$identify" -format '%w %h\n' "$source")
  "$convert" "$source" -depth 8 "rgba:src/$name.rgba"
  printf 'source\tsrc/%s.rgba\t%s\t%s\n' "$name" "$width" "$height" >>"$manifest"
  levels=$(expected_levels "$width" "$height")
  for variant in "${variants[@]}"; do
    read -r want options <<<"$variant"
    file=im_${name}_$want.dds
    # shellcheck disable=SC2086  # the options are words
    "$convert" "$source" $options -define dds:mipmaps=3 "$file"
    kind=$(stored_kind "$file")
    require "$file's pixels" "$kind" "$want"
    # The count is left 1 without mipmaps, and then means the same as 0.
    require "$file's mipmap count" "$(le32 "$file" 28)" "$levels"
    "$convert" "${file}[0]" -depth 8 "rgba:$file.rgba"
    printf 'im\t%s\t%s\t%s\t%s\t%s\n' "$file" "$kind" "$width" "$height" "$levels" >>"$manifest"
  done
done

mv "$manifest" manifest.txt
echo "make_fixtures: $(($(wc -l <manifest.txt) - 1)) entries in $out"
