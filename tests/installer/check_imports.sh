#!/usr/bin/env bash
# The installer must start on a bare Windows: every DLL it imports is one the
# system ships. Usage: check_imports.sh OBJDUMP EXE
set -euo pipefail
objdump=$1
exe=$2
allowed='^(advapi32|comctl32|comdlg32|gdi32|kernel32|msvcrt|ole32|oleaut32|shell32|user32|version|msimg32|shlwapi|uxtheme)\.dll$'
dlls=$("$objdump" -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p')
if [ -z "$dlls" ]; then
  echo "no imports found in $exe" >&2
  exit 1
fi
status=0
while read -r dll; do
  if ! tr 'A-Z' 'a-z' <<<"$dll" | grep -Eq "$allowed"; then
    echo "imports a DLL that Windows does not ship: $dll" >&2
    status=1
  fi
done <<<"$dlls"
echo "imports: $(tr '\n' ' ' <<<"$dlls")"
exit $status
