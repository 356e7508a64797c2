#!/usr/bin/env bash
# Makes the pictures our loader is checked against: source pictures of our own
# (make_sources.py), written by ImageMagick and netpbm in every variant they can
# write that the loader meets, each with the pixels those programs read back
# from it (FILE.rgba, 8 bits a channel, rows from the top) and a line in
# OUTDIR/manifest.txt. Nothing made here is kept in the repository.
#
# Usage: make_fixtures.sh OUTDIR   (OUTDIR is emptied first)
#
# manifest.txt: a first line "# tools: ..." naming the versions used, then one
# line a fixture, fields separated by tabs:
#   FILE  KIND  WIDTH  HEIGHT  [EXTRA]
# KIND exact: the loader must give FILE.rgba exactly (alpha from the palette or
#             the alpha plane, else 255);
#      lossy: within EXTRA = "MEAN MAX" (mean absolute difference a channel,
#             largest difference of any channel);
#      placeholder: a variant the loader refuses, giving index 0 everywhere at
#             WIDTH x HEIGHT;
#      fatal: loading throws the fatal error whose text is EXTRA.
set -euo pipefail

if [ $# -ne 1 ] || [ -z "$1" ]; then
  echo "usage: make_fixtures.sh OUTDIR" >&2
  exit 2
fi
out=$1
here=$(cd "$(dirname "$0")" && pwd)

# shellcheck source-path=SCRIPTDIR source=../support/imagemagick.sh
. "$here/../support/imagemagick.sh"
if [ -z "$convert" ] || [ -z "$identify" ]; then
  echo "make_fixtures: ImageMagick not found; the picture reference tests need it" >&2
  exit 1
fi

rm -rf "$out"
mkdir -p "$out/src"
src=$out/src
python3 "$here/make_sources.py" "$src"
cd "$out"

# Versions first, so a disagreement can be traced to the tool that made the file.
im_version=$("$convert" -version | sed -n 's/^Version: \(ImageMagick [^ ]*\).*/\1/p')
netpbm_version=$(ppmtoilbm -version 2>&1 | sed -n 's/.*Netpbm Version: Netpbm \(.*\)$/\1/p' | head -n 1)
py_version=$(python3 -c 'import platform; print(platform.python_version())')
manifest=manifest.txt.new
printf '# tools: %s; netpbm %s; python %s\n' "$im_version" "${netpbm_version:-unknown}" "$py_version" >"$manifest"

# The unsigned little-endian number of COUNT (1, 2 or 4) bytes at OFFSET.
le() {
  local file=$1 offset=$2 count=$3
  od -A n -t "u$count" -j "$offset" -N "$count" "$file" | tr -d ' '
}

# A BMP's information header size, depth and compression, as "40/8/0".
bmp_layout() {
  echo "$(le "$1" 14 4)/$(le "$1" 28 2)/$(le "$1" 30 4)"
}

size_of() {
  "$identify" -format '%w %h' "$1[0]" | tr ' ' '\t'
}

# FILE whose first image the loader must give exactly as ImageMagick reads it.
exact() {
  local file=$1
  "$convert" "${file}[0]" -depth 8 "rgba:$file.rgba"
  printf '%s\texact\t%s\n' "$file" "$(size_of "$file")" >>"$manifest"
}

# An ILBM file: ImageMagick has no reader for it, netpbm's gives the pixels.
exact_ilbm() {
  local file=$1
  ilbmtoppm "$file" >"$file.ppm" 2>/dev/null
  "$convert" "$file.ppm" -depth 8 "rgba:$file.rgba"
  printf '%s\texact\t%s\n' "$file" "$(size_of "$file.ppm")" >>"$manifest"
}

lossy() {
  local file=$1 mean=$2 max=$3
  "$convert" "${file}[0]" -depth 8 "rgba:$file.rgba"
  printf '%s\tlossy\t%s\t%s %s\n' "$file" "$(size_of "$file")" "$mean" "$max" >>"$manifest"
}

placeholder() {
  printf '%s\tplaceholder\t%s\t%s\n' "$1" "$2" "$3" >>"$manifest"
}

fatal() {
  printf '%s\tfatal\t0\t0\t%s\n' "$1" "$2" >>"$manifest"
}

# --- BMP -------------------------------------------------------------------
# ImageMagick picks the depth from the colour count: 4 bits up to 16 colours,
# so the 8-bit files come from the 48-colour source or a quantised gradient;
# and it run-length codes 8-bit pictures unless told not to. The header size,
# depth and compression are at 14, 28 and 30 (24 for the depth with the 12-byte
# header, which has no compression field).
"$convert" src/grad37.ppm BMP3:bmp_im3_24.bmp
require "bmp_im3_24 header" "$(bmp_layout bmp_im3_24.bmp)" 40/24/0
exact bmp_im3_24.bmp
"$convert" src/many48.ppm -type Palette -compress None BMP3:bmp_im3_8.bmp
require "bmp_im3_8 header" "$(bmp_layout bmp_im3_8.bmp)" 40/8/0
exact bmp_im3_8.bmp
"$convert" src/grad61.ppm -type Palette -compress None BMP3:bmp_im3_8q.bmp
require "bmp_im3_8q header" "$(bmp_layout bmp_im3_8q.bmp)" 40/8/0
exact bmp_im3_8q.bmp
"$convert" src/grad61.ppm BMP2:bmp_im2_24.bmp
require "bmp_im2_24 header" "$(le bmp_im2_24.bmp 14 4)/$(le bmp_im2_24.bmp 24 2)" 12/24
exact bmp_im2_24.bmp
"$convert" src/many48.ppm -type Palette BMP2:bmp_im2_8.bmp
require "bmp_im2_8 header" "$(le bmp_im2_8.bmp 14 4)/$(le bmp_im2_8.bmp 24 2)" 12/8
exact bmp_im2_8.bmp
# ImageMagick's own default: the 124-byte header.
"$convert" src/grad37.ppm BMP:bmp_im_24.bmp
require "bmp_im_24 header" "$(bmp_layout bmp_im_24.bmp)" 124/24/0
exact bmp_im_24.bmp
"$convert" src/many48.ppm -type Palette -compress None BMP:bmp_im_8.bmp
require "bmp_im_8 header" "$(bmp_layout bmp_im_8.bmp)" 124/8/0
exact bmp_im_8.bmp
# Refused variants, before their size is taken: run-length coded, 4 and 32
# bits a pixel.
"$convert" src/many48.ppm -type Palette -compress RLE BMP3:bmp_im3_rle8.bmp
require "bmp_im3_rle8 header" "$(bmp_layout bmp_im3_rle8.bmp)" 40/8/1
placeholder bmp_im3_rle8.bmp 64 64
"$convert" src/few61.ppm -type Palette -compress None BMP3:bmp_im3_4.bmp
require "bmp_im3_4 header" "$(bmp_layout bmp_im3_4.bmp)" 40/4/0
placeholder bmp_im3_4.bmp 64 64
"$convert" src/alpha37.pam BMP:bmp_im_32.bmp
require "bmp_im_32 depth" "$(le bmp_im_32.bmp 28 2)" 32
placeholder bmp_im_32.bmp 64 64

ppmtobmp -windows -bpp 24 src/grad61.ppm >bmp_nb_24.bmp 2>/dev/null
require "bmp_nb_24 header" "$(bmp_layout bmp_nb_24.bmp)" 40/24/0
exact bmp_nb_24.bmp
ppmtobmp -windows -bpp 8 src/many48.ppm >bmp_nb_8.bmp 2>/dev/null
require "bmp_nb_8 header" "$(bmp_layout bmp_nb_8.bmp)" 40/8/0
exact bmp_nb_8.bmp
ppmtobmp -os2 -bpp 24 src/grad37.ppm >bmp_nb_os2_24.bmp 2>/dev/null
exact bmp_nb_os2_24.bmp
ppmtobmp -os2 -bpp 8 src/many48.ppm >bmp_nb_os2_8.bmp 2>/dev/null
exact bmp_nb_os2_8.bmp
ppmtobmp -windows -bpp 4 src/few16.ppm >bmp_nb_4.bmp 2>/dev/null
placeholder bmp_nb_4.bmp 64 64

# --- GIF -------------------------------------------------------------------
"$convert" src/few61.ppm GIF:gif_im_few.gif
exact gif_im_few.gif
"$convert" src/grad37.ppm GIF:gif_im_grad.gif
exact gif_im_grad.gif
"$convert" src/clear37.pam GIF:gif_im_clear.gif
exact gif_im_clear.gif
"$convert" src/alpha37.pam GIF:gif_im_alpha.gif
exact gif_im_alpha.gif
"$convert" src/grad61.ppm -interlace GIF GIF:gif_im_interlaced.gif
require "gif_im_interlaced flags" $(($(le gif_im_interlaced.gif 10 1) & 0x80 ? 1 : 0)) 1
exact gif_im_interlaced.gif
"$convert" src/few61.ppm GIF87:gif_im_87.gif
require "gif_im_87 signature" "$(head -c 6 gif_im_87.gif)" GIF87a
exact gif_im_87.gif
# Two images: only the first comes out, here the larger one.
"$convert" src/few61.ppm src/grad37.ppm GIF:gif_im_two.gif
require "gif_im_two images" "$("$identify" gif_im_two.gif | wc -l)" 2
exact gif_im_two.gif

pamtogif src/few61.ppm >gif_nb_few.gif 2>/dev/null
exact gif_nb_few.gif
pamtogif -interlace src/many48.ppm >gif_nb_interlaced.gif 2>/dev/null
exact gif_nb_interlaced.gif
pamtogif src/clear37.pam >gif_nb_clear.gif 2>/dev/null
exact gif_nb_clear.gif
# Codes without compression: a clear code every few pixels.
pamtogif -nolzw src/many48.ppm >gif_nb_nolzw.gif 2>/dev/null
exact gif_nb_nolzw.gif

# --- PCX -------------------------------------------------------------------
# One plane of 8 bits with the palette at the end: the variant we read.
"$convert" src/many48.ppm -type Palette PCX:pcx_im_8.pcx
require "pcx_im_8 layout" "$(le pcx_im_8.pcx 3 1)/$(le pcx_im_8.pcx 65 1)" 8/1
require "pcx_im_8 palette marker" "$(le pcx_im_8.pcx $(($(stat -c %s pcx_im_8.pcx) - 769)) 1)" 12
exact pcx_im_8.pcx
"$convert" src/grad37.ppm -type Palette PCX:pcx_im_8q.pcx
require "pcx_im_8q layout" "$(le pcx_im_8q.pcx 3 1)/$(le pcx_im_8q.pcx 65 1)" 8/1
exact pcx_im_8q.pcx
# Three planes of 8 bits: refused before the size is read.
"$convert" src/grad37.ppm PCX:pcx_im_24.pcx
require "pcx_im_24 layout" "$(le pcx_im_24.pcx 3 1)/$(le pcx_im_24.pcx 65 1)" 8/3
placeholder pcx_im_24.pcx 64 64

ppmtopcx -8bit src/many48.ppm >pcx_nb_8.pcx 2>/dev/null
require "pcx_nb_8 layout" "$(le pcx_nb_8.pcx 3 1)/$(le pcx_nb_8.pcx 65 1)" 8/1
exact pcx_nb_8.pcx
ppmtopcx -24bit src/grad61.ppm >pcx_nb_24.pcx 2>/dev/null
placeholder pcx_nb_24.pcx 64 64
ppmtopcx src/few16.ppm >pcx_nb_4planes.pcx 2>/dev/null
require "pcx_nb_4planes layout" "$(le pcx_nb_4planes.pcx 3 1)/$(le pcx_nb_4planes.pcx 65 1)" 1/4
placeholder pcx_nb_4planes.pcx 64 64
ppmtopcx -packed src/few16.ppm >pcx_nb_packed4.pcx 2>/dev/null
require "pcx_nb_packed4 layout" "$(le pcx_nb_packed4.pcx 3 1)/$(le pcx_nb_packed4.pcx 65 1)" 4/1
placeholder pcx_nb_packed4.pcx 64 64

# --- PNG -------------------------------------------------------------------
# Colour type at byte 25, bit depth at 24. Without the time chunks ImageMagick
# adds, the files are the same bytes on every run.
"$convert" src/few61.ppm -define png:exclude-chunk=date,time PNG8:png_im_palette.png
require "png_im_palette type" "$(le png_im_palette.png 25 1)" 3
exact png_im_palette.png
"$convert" src/clear37.pam -define png:exclude-chunk=date,time PNG8:png_im_palette_clear.png
require "png_im_palette_clear type" "$(le png_im_palette_clear.png 25 1)" 3
exact png_im_palette_clear.png
"$convert" src/grad37.ppm -define png:exclude-chunk=date,time PNG24:png_im_rgb.png
require "png_im_rgb type" "$(le png_im_rgb.png 25 1)" 2
exact png_im_rgb.png
"$convert" src/alpha37.pam -define png:exclude-chunk=date,time PNG32:png_im_rgba.png
require "png_im_rgba type" "$(le png_im_rgba.png 25 1)" 6
exact png_im_rgba.png
"$convert" src/grad61.ppm -define png:exclude-chunk=date,time PNG48:png_im_rgb16.png
require "png_im_rgb16 type" "$(le png_im_rgb16.png 25 1)/$(le png_im_rgb16.png 24 1)" 2/16
exact png_im_rgb16.png
"$convert" src/alpha37.pam -define png:exclude-chunk=date,time PNG64:png_im_rgba16.png
require "png_im_rgba16 type" "$(le png_im_rgba16.png 25 1)/$(le png_im_rgba16.png 24 1)" 6/16
exact png_im_rgba16.png
"$convert" src/grey37.pgm -type Grayscale -define png:exclude-chunk=date,time PNG:png_im_grey.png
require "png_im_grey type" "$(le png_im_grey.png 25 1)" 0
fatal png_im_grey.png "(PNG) image type is not PALETTE, RGB or RGB_ALPHA"
"$convert" src/alpha37.pam -colorspace Gray -type GrayscaleAlpha -define png:exclude-chunk=date,time PNG:png_im_grey_alpha.png
require "png_im_grey_alpha type" "$(le png_im_grey_alpha.png 25 1)" 4
fatal png_im_grey_alpha.png "(PNG) image type is not PALETTE, RGB or RGB_ALPHA"

pnmtopng src/few61.ppm >png_nb_palette.png 2>/dev/null
require "png_nb_palette type" "$(le png_nb_palette.png 25 1)" 3
exact png_nb_palette.png
pnmtopng src/grad61.ppm >png_nb_rgb.png 2>/dev/null
require "png_nb_rgb type" "$(le png_nb_rgb.png 25 1)" 2
exact png_nb_rgb.png
pamtopng src/alpha37.pam >png_nb_rgba.png 2>/dev/null
require "png_nb_rgba type" "$(le png_nb_rgba.png 25 1)" 6
exact png_nb_rgba.png

# --- JPEG ------------------------------------------------------------------
# Both sides decode with libjpeg; what little they differ by is the library's
# build (its DCT and upsampling), not the picture.
"$convert" src/grad61.ppm -quality 90 JPEG:jpeg_im_colour.jpg
lossy jpeg_im_colour.jpg 1 4
"$convert" src/grad37.ppm -quality 75 -interlace JPEG JPEG:jpeg_im_progressive.jpg
lossy jpeg_im_progressive.jpg 1 4
"$convert" src/grey37.pgm -type Grayscale -quality 90 JPEG:jpeg_im_grey.jpg
lossy jpeg_im_grey.jpg 1 4
pnmtojpeg src/grad37.ppm >jpeg_nb_colour.jpg 2>/dev/null
lossy jpeg_nb_colour.jpg 1 4
pnmtojpeg src/grey37.pgm >jpeg_nb_grey.jpg 2>/dev/null
lossy jpeg_nb_grey.jpg 1 4

# --- IFF ILBM (netpbm only) ------------------------------------------------
ppmtoilbm src/few61.ppm >ilbm_nb_few.iff 2>/dev/null
exact_ilbm ilbm_nb_few.iff
ppmtoilbm -nocompress src/few61.ppm >ilbm_nb_few_raw.iff 2>/dev/null
exact_ilbm ilbm_nb_few_raw.iff
ppmtoilbm -fixplanes 8 src/many48.ppm >ilbm_nb_8planes.iff 2>/dev/null
exact_ilbm ilbm_nb_8planes.iff
# 48 colours need 6 planes; netpbm writes no CAMG for them.
ppmtoilbm -maxplanes 6 src/many48.ppm >ilbm_nb_6planes.iff 2>/dev/null
exact_ilbm ilbm_nb_6planes.iff
# HAM: a pixel that changes a channel sets its top 4 (HAM6) or 6 (HAM8) bits
# and keeps the ones below from the pixel before, in netpbm's reading as in
# ours, so these are exact too.
ppmtoilbm -ham6 src/grad37.ppm >ilbm_nb_ham6.iff 2>/dev/null
exact_ilbm ilbm_nb_ham6.iff
ppmtoilbm -ham8 src/grad61.ppm >ilbm_nb_ham8.iff 2>/dev/null
exact_ilbm ilbm_nb_ham8.iff
ppmtoilbm -ham6 -nocompress src/grad61.ppm >ilbm_nb_ham6_raw.iff 2>/dev/null
exact_ilbm ilbm_nb_ham6_raw.iff
ppmtoilbm -24force src/grad37.ppm >ilbm_nb_24.iff 2>/dev/null
exact_ilbm ilbm_nb_24.iff
ppmtoilbm -24force -nocompress src/grad61.ppm >ilbm_nb_24_raw.iff 2>/dev/null
exact_ilbm ilbm_nb_24_raw.iff

mv "$manifest" manifest.txt
echo "make_fixtures: $(($(wc -l <manifest.txt) - 1)) fixtures in $out"
