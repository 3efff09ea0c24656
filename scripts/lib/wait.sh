# shellcheck shell=bash
# Sourced: waiting with a deadline.
#
#   markhaul_wait_for SECONDS COMMAND...   runs COMMAND until it succeeds; returns 1 once
#                                          SECONDS have passed without success
#   markhaul_ended PID                     whether the process has ended (an ended child may
#                                          stay a zombie for a while: its state tells, not kill -0)
markhaul_wait_for() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.05
  done
}
markhaul_ended() {
  [[ "$(ps -o stat= -p "$1" 2>/dev/null)" =~ ^(Z|$) ]]
}
