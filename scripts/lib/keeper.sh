# shellcheck shell=bash
# Sourced: the clipboard keeper a run left behind.
#
#   markhaul_keeper_pid EXE [DISPLAY]   the id of a process running EXE (on DISPLAY, when given),
#                                       nothing when there is none
#
# The keeper has left its launcher's process tree, so it is found by its executable, and by its
# display among others' keepers, to be ended by its id.
markhaul_keeper_pid() {
  local p
  for p in /proc/[0-9]*; do
    [ "$(readlink "$p/exe" 2>/dev/null)" = "$1" ] || continue
    [ -z "${2:-}" ] || tr '\0' '\n' <"$p/environ" 2>/dev/null | grep -qx "DISPLAY=$2" || continue
    echo "${p#/proc/}"
    return 0
  done
  return 0
}
