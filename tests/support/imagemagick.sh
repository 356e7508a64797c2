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
