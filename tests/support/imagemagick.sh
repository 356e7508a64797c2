# shellcheck shell=bash
# Sourced by the reference tests' scripts, which all run ImageMagick on the host.
#
# Sets convert and identify to ImageMagick's programs, or to "" when there are
# none. /usr/bin comes first: /usr/local/bin/convert, first on the PATH, is a
# machine-local wrapper around the real one.
convert=/usr/bin/convert
[ -x "$convert" ] || convert=$(command -v convert || true)
identify=/usr/bin/identify
[ -x "$identify" ] || identify=$(command -v identify || true)

# Stops the run when a file is not what it was made to be: a newer ImageMagick
# choosing another layout must not quietly change what is tested.
require() {
  local what=$1 got=$2 want=$3
  if [ "$got" != "$want" ]; then
    echo "make_fixtures: $what is $got, not $want" >&2
    exit 1
  fi
}

# Begins a DDS fixture folder, for a make_fixtures.sh whose arguments follow:
#   start_dds_fixtures WHAT MAKE_SOURCES "$@"
# Its one argument is the folder, OUTDIR, which is emptied first, so that a
# run without ImageMagick's DDS coder leaves no manifest for the tests to find:
# then the script ends with 77 (skipped), saying that the WHAT reference tests
# skip. Else the pictures MAKE_SOURCES writes go into OUTDIR/src, the script
# goes on in OUTDIR, and $manifest is begun there with a line naming the
# versions used; $out is OUTDIR.
start_dds_fixtures() {
  local what=$1 make_sources=$2 formats
  shift 2
  if [ $# -ne 1 ] || [ -z "$1" ]; then
    echo "usage: $(basename "$0") OUTDIR" >&2
    exit 2
  fi
  out=$1
  rm -rf "$out"
  # The list is taken whole before it is searched: grep -q stops at the first
  # match, and convert, writing into the closed pipe, would fail the pipeline.
  formats=$([ -n "$convert" ] && "$convert" -list format 2>/dev/null || true)
  if [ -z "$convert" ] || [ -z "$identify" ] || ! grep -q '^ *DDS\*\? *DDS *rw' <<<"$formats"; then
    echo "make_fixtures: ImageMagick with DDS reading and writing not found; the $what reference tests skip"
    exit 77
  fi

  mkdir -p "$out/src"
  python3 "$make_sources" "$out/src"
  cd "$out" || exit
  local im_version py_version
  im_version=$("$convert" -version | sed -n 's/^Version: \(ImageMagick [^ ]*\).*/\1/p')
  py_version=$(python3 -c 'import platform; print(platform.python_version())')
  manifest=manifest.txt.new
  printf '# tools: %s; python %s\n' "$im_version" "$py_version" >"$manifest"
}
