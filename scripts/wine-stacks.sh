#!/usr/bin/env bash
# Prints what the processes of this Wine prefix are doing: every one's state, then gdb's stacks
# of ours (the test programs, Markhaul.exe, the file holder) and of the wineserver. gdb reads
# only the Unix side of a Wine process (the frames of ntdll.so and win32u.so: which server
# call, wait or poll a thread sits in; the Windows frames show as ??), which with the states is
# what tells a hang in Wine from one in our program. winedbg would read the Windows frames, but
# it needs the very wineserver that may be the one stuck.
#
#   scripts/wine-stacks.sh [DONE_FILE]
#
# Run by scripts/wine-run.sh at its deadline, and by a Windows test whose own wait ran out (Wine
# starts Unix programs too, but cannot wait for them: DONE_FILE is created at the end).
# Sourced, it only defines markhaul_wine_processes and markhaul_wine_ours.
source "$(dirname "${BASH_SOURCE[0]}")/lib/stacks.sh"

# The processes whose environment names this prefix.
markhaul_wine_processes() { markhaul_processes_with 'wine|\.exe' "WINEPREFIX=${WINEPREFIX:-$HOME/.wine}"; }
# Of those, the Wine processes of our programs and the server (not the scripts that run them).
markhaul_wine_ours() {
  local p
  for p in "$@"; do
    readlink "/proc/$p/exe" 2>/dev/null | grep -q wine &&
      grep -qaE 'markhaul|Markhaul|wineserver' "/proc/$p/cmdline" 2>/dev/null && echo "$p"
  done
  return 0
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  mapfile -t all < <(markhaul_wine_processes)
  mapfile -t ours < <(markhaul_wine_ours "${all[@]}")
  echo "--- the processes of this Wine prefix"
  markhaul_state "${all[@]}"
  markhaul_stacks "${ours[@]}"
  [ -z "${1:-}" ] || : >"$1"
fi
