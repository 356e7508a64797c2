#!/usr/bin/env bash
# Runs the README's walk-throughs as they are written there, each in a fresh
# stand-in game folder, and checks what they leave: the changed pictures read
# back by ImageMagick, the entries, the refreshed header copies. Also checks the
# README's table of loose-file names against addon_installer23.bat.
#
# A walk-through is the fenced blocks that follow a line "<!-- tested: NAME -->",
# in README order: "sh" blocks run in bash in the game folder, with impbig,
# genbhnhl and gfxpak on the PATH; "bat" blocks are lines typed in the game folder's
# cmd, run by Wine's cmd with IMPBIG.EXE, genbhnhl.exe and the script beside them,
# as the installer leaves them.
#
# native:  the Linux tools of BUILD_DIR. A walk-through stops at its first "bat"
#          block (there are no Windows tools here), and what it made up to there
#          is checked; the Windows build's run goes on through it.
# windows: the Windows tools of BUILD_DIR, each run under Wine.
#
# Usage: readme_walkthroughs.sh README PAYLOAD_DIR native|windows BUILD_DIR
set -euo pipefail

if [ $# -ne 4 ]; then
  echo "usage: readme_walkthroughs.sh README PAYLOAD_DIR native|windows BUILD_DIR" >&2
  exit 2
fi
readme=$(realpath "$1")
payload=$(realpath "$2")
mode=$3
build=$(realpath "$4")
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL $*"
  failures=$((failures + 1))
}

# --- The blocks, as files NAME.NN.LANG in README order.
mkdir -p "$work/blocks"
python3 - "$readme" "$work/blocks" <<'EOF'
import re, sys
lines = open(sys.argv[1], encoding="utf-8").read().split("\n")
count = {}
i = 0
while i < len(lines):
    m = re.fullmatch(r"<!-- tested: ([a-z-]+) -->", lines[i])
    i += 1
    if not m or i >= len(lines) or not lines[i].startswith("```"):
        continue
    name, lang = m.group(1), lines[i][3:].strip()
    i += 1
    body = []
    while i < len(lines) and lines[i] != "```":
        body.append(lines[i])
        i += 1
    count[name] = count.get(name, 0) + 1
    with open(f"{sys.argv[2]}/{name}.{count[name]:02d}.{lang}", "w") as f:
        f.write("\n".join(body) + "\n")
EOF

# --- The tools, by the names the README uses.
bin=$work/bin
mkdir -p "$bin"
case $mode in
  native)
    for tool in impbig/impbig genbhnhl/genbhnhl gfxpak/gfxpak tools/gamefolder/gamefolder; do
      ln -s "$build/$tool" "$bin/$(basename "$tool")"
    done
    ;;
  windows)
    for tool in impbig:impbig/IMPBIG.EXE genbhnhl:genbhnhl/genbhnhl.exe gfxpak:gfxpak/gfxpak.exe \
      gamefolder:tools/gamefolder/gamefolder.exe; do
      printf '#!/bin/sh\nexec "%s/scripts/wine-run" "%s" "$@"\n' "$root" "$build/${tool#*:}" >"$bin/${tool%%:*}"
      chmod +x "$bin/${tool%%:*}"
    done
    ;;
  *)
    echo "readme_walkthroughs: unknown mode '$mode'" >&2
    exit 2
    ;;
esac
export PATH=$bin:$PATH
printf 'x' >"$work/key"  # answers a pause

# A fresh stand-in folder $work/NAME.
new_folder() {
  (cd "$work" && gamefolder "$1" >/dev/null)
}

# Runs walk-through NAME in folder DIR, its output in $work/NAME.log. Status 3:
# stopped before a step of Wine's cmd (native).
run() {
  local name=$1 dir=$2 block status=0
  local blocks=("$work/blocks/$name".*)
  if [ ! -e "${blocks[0]}" ]; then
    fail "$name: no block marked '<!-- tested: $name -->' in the README"
    return 1
  fi
  for block in "${blocks[@]}"; do
    case $block in
      *.sh)
        (cd "$dir" && bash -e -o pipefail "$block") >>"$work/$name.log" 2>&1 || status=$?
        if [ $status -ne 0 ]; then
          fail "$name: $(basename "$block") ended with status $status:"
          sed 's/^/    /' "$work/$name.log" | tail -n 30
          return 1
        fi
        ;;
      *.bat)
        if [ "$mode" = native ]; then
          echo "$name: stops before $(basename "$block"), run by Wine's cmd in the Windows build"
          return 3
        fi
        for f in "$payload/addon_installer23.bat" "$build/impbig/IMPBIG.EXE" "$build/genbhnhl/genbhnhl.exe"; do
          [ -e "$dir/$(basename "$f")" ] || cp "$f" "$dir/"
        done
        while IFS= read -r line; do
          [ -n "$line" ] || continue
          (cd "$dir" && "$root/scripts/wine-run" cmd /c "$line" <"$work/key") >>"$work/$name.log" 2>&1 || true
        done <"$block"
        ;;
      *)
        fail "$name: $(basename "$block"): a block is marked sh or bat"
        return 1
        ;;
    esac
  done
}

# Red, green, blue and alpha of pixel X Y of a picture, as ImageMagick reads it.
pixel() {
  convert "$1" -crop "1x1+$2+$3" +repage -depth 8 rgba:- | od -An -tu1 | xargs
}

# Whether each of the numbers in GOT lies within TOLERANCE of the one in WANT.
near() {
  local tolerance=$1 i d
  local -a got want
  read -ra got <<<"$2"
  read -ra want <<<"$3"
  [ ${#got[@]} -eq ${#want[@]} ] || return 1
  for i in "${!want[@]}"; do
    d=$((got[i] - want[i]))
    [ ${d#-} -le "$tolerance" ] || return 1
  done
}

# Checks that ImageMagick reads FILE as a PNG of W x H and finds the pixels given
# as "X Y R G B A" (A alone for a clear pixel: "X Y - - - 0"). With "-within N"
# first, each channel may lie N off: a texture's blocks keep 5 bits of red and
# blue, so its flat colours come back within 8.
expect_picture() {
  local tolerance=0
  if [ "$1" = -within ]; then
    tolerance=$2
    shift 2
  fi
  local file=$1 size=$2 described spec want got
  shift 2
  if ! described=$(identify -format '%m %wx%h' "$file" 2>&1); then
    fail "$file: ImageMagick cannot read it: $described"
    return
  fi
  [ "$described" = "PNG $size" ] || fail "$file: ImageMagick reads '$described', expected 'PNG $size'"
  for spec in "$@"; do
    read -r x y want <<<"$spec"
    got=$(pixel "$file" "$x" "$y")
    if [[ $want == "- - - "* ]]; then
      [ "${got##* }" = "${want##* }" ] || fail "$file: pixel $x,$y is '$got', expected alpha ${want##* }"
    else
      near "$tolerance" "$got" "$want" || fail "$file: pixel $x,$y is '$got', expected '$want' (within $tolerance)"
    fi
  done
}

# Extracts image NAME of the pack PACKPATH (relative to DIR) as DIR/check/NAME.png.
extract() {
  local dir=$1 pack=$2 name=$3
  rm -rf "$dir/check" && mkdir "$dir/check"
  (cd "$dir/check" && gfxpak -epng "..\\$pack" "$name" >/dev/null) || fail "$dir: cannot extract '$name' of '$pack'"
}

# Checks that the copies of header ENTRY in the preload archives given match FILE.
expect_header_copies() {
  local dir=$1 entry=$2 file=$3 preload
  shift 3
  for preload in "$@"; do
    rm -f "$work/copy.bh"
    (cd "$dir" && impbig /e "preload/$preload" "$entry" "$work/copy.bh" >/dev/null) &&
      cmp -s "$work/copy.bh" "$dir/$file" || fail "$dir: $entry in preload/$preload is not $file"
  done
}

# The entry's line of an archive's listing (the Windows ImpBIG ends lines in CR LF).
listed() {
  (cd "$1" && impbig /l "$2") | tr -d '\r' | grep -i "^$3 " || true
}

# The large logo with the walk-through's red band across it: the band, the field
# above and below it as drawn, and the clear corner.
logo_pixels=("32 31 192 0 0 255" "32 28 204 0 0 255" "32 35 204 0 0 255" "0 0 - - - 0")
# The new face: its moustache (where its block holds skin besides, no third
# colour), the skin above it, the ground.
face_pixels=("26 43 102 51 0 255" "32 22 255 204 153 255" "0 0 51 51 102 255")
# The jersey with the walk-through's gold band: the band, the body above it, the
# band at the sleeve's edge, the ground.
jersey_pixels=("32 39 255 204 0 255" "32 30 204 0 0 255" "12 40 255 204 0 255" "0 63 204 204 255 255")
dxt=(-within 8)

# --- Change a team logo.
new_folder logo
if run logo "$work/logo"; then
  expect_picture "$work/logo/logo.png" 64x64 "${logo_pixels[@]}"
  extract "$work/logo" 'fe\tlogoapt.viv\LOGO_LRG_000001.big\logo.fsh' logo
  expect_picture "$work/logo/check/logo.png" 64x64 "${logo_pixels[@]}"
  # Packed again for real: without -real it would be larger than unpacked.
  read -r _ _ _ _ stored packed <<<"$(listed "$work/logo" fe/tlogoapt.viv LOGO_LRG_000001.big)"
  [ "${packed:-}" = "(c)" ] && [ "${stored:-0}" -lt 2000 ] ||
    fail "logo: LOGO_LRG_000001.big stored as '${stored:-} ${packed:-}', expected packed in under 2000 bytes"
  expect_header_copies "$work/logo" tlogoapt.bh fe/tlogoapt.bh gmisc.viv fapt.viv
fi

# --- Share it as a patch, and install the patch as a player.
if [ -f "$work/logo/logo.png" ] && run patch "$work/logo"; then
  patch_listing=$(cd "$work/logo" && impbig /l mylogo.patch)
  for entry in 'fe\tlogoapt.viv' '#README.TXT'; do
    grep -qF "$entry " <<<"$patch_listing" || fail "patch: mylogo.patch lacks $entry"
  done
  new_folder player
  cp "$work/logo/mylogo.patch" "$work/player/"
  status=0
  run player "$work/player" || status=$?
  if [ $status -eq 3 ]; then
    [ ! -e "$work/player/patch" ] || fail "player: the folder 'patch' is left"
    extract "$work/player" 'LOGO_LRG_000001.big\logo.fsh' logo
    expect_picture "$work/player/check/logo.png" 64x64 "${logo_pixels[@]}"
  elif [ $status -eq 0 ]; then
    [ ! -e "$work/player/LOGO_LRG_000001.big" ] || fail "player: the add-on installer left LOGO_LRG_000001.big"
    extract "$work/player" 'fe\tlogoapt.viv\LOGO_LRG_000001.big\logo.fsh' logo
    expect_picture "$work/player/check/logo.png" 64x64 "${logo_pixels[@]}"
    expect_header_copies "$work/player" tlogoapt.bh fe/tlogoapt.bh gmisc.viv fapt.viv
  fi
fi

# --- Add a player face.
new_folder face
status=0
run face "$work/face" || status=$?
if [ $status -eq 3 ]; then
  extract "$work/face" FACE12345.fsh face
  expect_picture "${dxt[@]}" "$work/face/check/face.png" 64x64 "${face_pixels[@]}"
elif [ $status -eq 0 ]; then
  [ ! -e "$work/face/FACE12345.fsh" ] || fail "face: the add-on installer left FACE12345.fsh"
  [[ $(listed "$work/face" gamedata/faces.viv FACE12345.fsh) == *"(c)" ]] ||
    fail "face: gamedata/faces.viv holds no packed FACE12345.fsh"
  expect_picture "${dxt[@]}" "$work/face/face.png" 64x64 "${face_pixels[@]}"
  expect_header_copies "$work/face" faces.bh gamedata/faces.bh czone.viv gmisc.viv
fi

# --- Change a jersey in a texture tool.
new_folder jersey
if run jersey "$work/jersey"; then
  extract "$work/jersey" 'gamedata\jerseys.viv\UNI12345.FSH' home
  expect_picture "${dxt[@]}" "$work/jersey/check/home.png" 64x64 "${jersey_pixels[@]}"
  # The texture tool's blocks and mipmaps, as they are: the DDS file written
  # from the jersey now holds the same levels (behind its 128-byte header).
  (cd "$work/jersey/check" && gfxpak -edds '..\gamedata\jerseys.viv\UNI12345.FSH' home >/dev/null) ||
    fail "jersey: cannot write home.dds again"
  cmp -s <(tail -c +129 "$work/jersey/check/home.dds") <(tail -c +129 "$work/jersey/home.dds") ||
    fail "jersey: the jersey's levels are not those of the changed home.dds"
  [[ $(cd "$work/jersey" && gfxpak -l 'gamedata\jerseys.viv\UNI12345.FSH') == *" home 64*64 (DXT1)"* ]] ||
    fail "jersey: home is no 64*64 DXT1 image any more"
  expect_header_copies "$work/jersey" jerseys.bh gamedata/jerseys.bh czone.viv gmisc.viv
fi

# --- The table of loose files: the forms the add-on installer takes, and where to.
table_check=0
python3 - "$readme" "$payload/addon_installer23.bat" <<'EOF' || table_check=$?
import re, sys
readme = open(sys.argv[1], encoding="utf-8").read().split("\n")
script = open(sys.argv[2], encoding="ascii").read().replace("\r\n", "\n").split("\n")

# The script: each form with the archive its section imports into, or, for the
# roster's copies, the file it copies to.
expected = {}
archive = None
for line in script:
    if m := re.match(r"set ARCHIVE=(\S+)", line):
        archive = m.group(1)
    elif m := re.search(r"'dir /b (\S+)'", line):
        expected[m.group(1)] = archive
    elif m := re.match(r"call :IMPORT (\S+)$", line):
        expected[m.group(1)] = archive
    elif m := re.search(r"call :COPY (\S+) \"?([^\"]+)\"?$", line):
        expected[m.group(1)] = m.group(2).replace("%Pfad%", "Documents")

# The README: the table after its marker; forms in the first column, the target in
# the third.
start = readme.index("<!-- tested: loose-files -->") + 3
found = {}
for row in readme[start:]:
    if not row.startswith("|"):
        break
    cells = [c.strip() for c in row.strip("|").split("|")]
    target = re.findall(r"`([^`]+)`", cells[2])[0]
    for form in re.findall(r"`([^`]+)`", cells[0]):
        found[form] = target

ok = True
for form, target in expected.items():
    if form not in found:
        print(f"  {form}: taken by the script, not in the README's table")
        ok = False
    elif not (found[form] == target or target.startswith(found[form] + "\\")):
        print(f"  {form}: the README says {found[form]}, the script {target}")
        ok = False
for form in found.keys() - expected.keys():
    print(f"  {form}: in the README's table, not taken by the script")
    ok = False
sys.exit(0 if ok else 1)
EOF
[ $table_check -eq 0 ] || fail "loose-files: the README's table and the script differ"

if [ $failures -ne 0 ]; then
  echo "$failures checks failed"
  exit 1
fi
echo "walk-throughs checked ($mode)"
