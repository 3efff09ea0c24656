#!/usr/bin/env bash
# Runs a Windows program under Wine, as CTest's emulator for the Windows build's tests, with a
# deadline below CTest's own (MARKHAUL_WINE_DEADLINE seconds, default 110). A program that
# outlives it is killed after its state is printed: every process of this Wine prefix (state,
# the kernel function it waits in, elapsed time), then gdb's stacks of the program, the Windows
# programs it started and the wineserver. gdb reads only the Unix side of a Wine process (the
# frames of ntdll.so and win32u.so: which server call, wait or poll a thread sits in; the
# Windows frames show as ??), which with the states is what tells a hang in Wine from one in
# our program. winedbg would read the Windows frames, but it needs the very wineserver that
# may be the one stuck.
set -uo pipefail
source "$(dirname "$0")/stacks.sh"

deadline=${MARKHAUL_WINE_DEADLINE:-110}
wine "$@" &
pid=$!
until [ "$SECONDS" -ge "$deadline" ]; do
  case "$(ps -o stat= -p "$pid")" in "" | Z*) wait "$pid"; exit ;; esac
  sleep 0.1
done

# The processes whose environment names this prefix: the program, what it started, the server.
prefix_processes() { markhaul_processes_with 'wine|\.exe' "WINEPREFIX=${WINEPREFIX:-$HOME/.wine}"; }
{
  echo "TIMEOUT: $* still ran after $deadline s under Wine"
  echo "--- the processes of this Wine prefix"
  all=$(prefix_processes)
  markhaul_state $all
  # The test program, any program of ours it started (Markhaul.exe, the file holder), the server.
  ours=$(for p in $all; do
    [ "$p" = "$pid" ] || grep -qaE 'markhaul|Markhaul|wineserver' "/proc/$p/cmdline" 2>/dev/null && echo "$p"
  done)
  markhaul_stacks $ours
} >&2
# The server stays: the session's other programs share it, and the session ends it.
for p in $ours; do
  grep -qa wineserver "/proc/$p/cmdline" 2>/dev/null || kill -9 "$p" 2>/dev/null
done
kill -9 "$pid" 2>/dev/null
wait "$pid"
exit 124
