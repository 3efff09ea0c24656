#!/usr/bin/env bash
# Runs a Windows program under Wine, as CTest's emulator for the Windows build's tests, with a
# deadline below CTest's own (MARKHAUL_WINE_DEADLINE seconds, default 110). A program that
# outlives it is killed after scripts/wine-stacks.sh has printed what this prefix's processes
# were doing. The program's own waits print the same through MARKHAUL_WINE_STACKS.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/wine-stacks.sh"
source "$here/lib/wait.sh"
export MARKHAUL_WINE_STACKS="$here/wine-stacks.sh"

deadline=${MARKHAUL_WINE_DEADLINE:-110}
wine "$@" &
pid=$!
if markhaul_wait_for "$deadline" markhaul_ended "$pid"; then
  wait "$pid"
  exit
fi

{
  echo "TIMEOUT: $* still ran after $deadline s under Wine"
  "$here/wine-stacks.sh"
} >&2
# The server and the desktop holder stay: the session's other programs share them, and the
# session ends them.
mapfile -t all < <(markhaul_wine_processes)
mapfile -t ours < <(markhaul_wine_ours "${all[@]}")
for p in "$pid" "${ours[@]}"; do
  grep -qaE 'wineserver|hold-desktop' "/proc/$p/cmdline" 2>/dev/null || kill -9 "$p" 2>/dev/null
done
wait "$pid"
