#!/usr/bin/env bash
# The Windows stage of the tests: cross-builds the core and its test programs, checks that every
# executable imports only system DLLs, and runs the tests under Wine in a private prefix.
set -euo pipefail
cd "$(dirname "$0")/.."
started=$SECONDS

scripts/build-windows.sh

echo "== DLL imports of the Windows executables"
shopt -s nullglob
exes=(build-win/bin/*.exe)
((${#exes[@]})) || { echo "no executable in build-win/bin"; exit 1; }
system_dll='^(kernel32|user32|gdi32|advapi32|shell32|ole32|oleaut32|comctl32|comdlg32|shlwapi|ws2_32|msvcrt|ucrtbase|api-ms-win-[a-z0-9-]+)\.dll$'
bad=0
for exe in "${exes[@]}"; do
  while read -r dll; do
    if ! grep -qiE "$system_dll" <<<"$dll"; then
      echo "$exe imports $dll, which is not a system DLL"
      bad=1
    fi
  done < <(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p')
done
((bad == 0)) || exit 1
echo "${#exes[@]} executables, system DLLs only"

echo "== tests under Wine"
# A prefix of our own, never ~/.wine; no Mono or Gecko, which console tests never need.
export WINEPREFIX="$PWD/build-win/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$WINEPREFIX"
# One server for the whole stage: each test would otherwise pay seconds of Wine start-up. It
# must not hold our output open, or whoever reads it never sees the end.
wineserver -p </dev/null >/dev/null 2>&1
trap 'wineserver -k 2>/dev/null || true' EXIT
# A new prefix is made, an existing one started; either way Wine's services start here, away
# from our output: started by a test, they would hold CTest's pipe open until its timeout.
boot=(-i)
[ -f "$WINEPREFIX/system.reg" ] && boot=()
wineboot "${boot[@]}" </dev/null >/dev/null 2>&1
ctest --test-dir build-win --output-on-failure -j2

echo "Windows stage took $((SECONDS - started)) s"
