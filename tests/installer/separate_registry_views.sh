#!/usr/bin/env bash
# Makes the two registry views of App Paths separate keys in a Wine prefix, as
# they are on 64-bit Windows, where a 32-bit game registers its path in the
# 32-bit view only. Wine's own registry makes the 32-bit key a link to the
# 64-bit one, so that the installer's fallback to the 32-bit view could not
# be tried. The link is a line of the prefix's system.reg, edited here while
# the prefix's server is stopped (a running server keeps the registry and
# writes it back). Runs before the installer's window test; a second run finds
# nothing to do. Usage: separate_registry_views.sh PREFIX
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
if [ $# -ne 1 ]; then
  echo "usage: separate_registry_views.sh PREFIX" >&2
  exit 2
fi
prefix=$1
mkdir -p "$prefix" "$prefix-home"
export WINEPREFIX=$prefix
export HOME=$prefix-home

# shellcheck source=../../scripts/wine-env
. "$root/scripts/wine-env"
if ! morvu_find_wine; then
  echo "separate_registry_views.sh: wine64 not found (run scripts/setup)" >&2
  exit 127
fi

# The prefix is made on its first use.
if [ ! -f "$prefix/.morvu-ready" ]; then
  "$root/scripts/wine-run" cmd /c exit </dev/null >/dev/null 2>&1
fi
morvu_wine_stop "$prefix"

python3 - "$prefix/system.reg" <<'EOF'
import sys

path = sys.argv[1]
key = "[Software\\\\Wow6432Node\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\App Paths]"
with open(path, encoding="utf-8", newline="") as f:
    lines = f.read().split("\n")
out, in_key, in_link_value, changed = [], False, False, False
for line in lines:
    if line.startswith("["):
        in_key = line.startswith(key + " ") or line == key
    if in_key and (line == "#link" or line.startswith('"SymbolicLinkValue"=')):
        in_link_value = line.endswith("\\")
        changed = True
        continue
    if in_link_value:
        in_link_value = line.endswith("\\")
        continue
    out.append(line)
if changed:
    with open(path, "w", encoding="utf-8", newline="") as f:
        f.write("\n".join(out))
EOF
