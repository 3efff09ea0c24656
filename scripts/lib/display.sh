# shellcheck shell=bash
# Sourced: an X display for the calling script.
#
#   markhaul_display_start   keeps $DISPLAY when it is set; otherwise starts a private Xvfb,
#                            exports DISPLAY and MARKHAUL_XVFB_PID, and ends the server when the
#                            shell exits. A server that does not listen within 10 s is ended
#                            after its stacks and the end of its log, and the call returns 1.
#   markhaul_display_stop    ends that server now (a clipboard keeper on it goes with it)
#   markhaul_xvfb_start LOG  starts one more private Xvfb, its output added to LOG, and sets
#                            markhaul_xvfb_pid and markhaul_xvfb_display (":N") once it listens;
#                            the caller ends it. Fails as markhaul_display_start does.
[ -z "${markhaul_display_loaded:-}" ] || return 0
markhaul_display_loaded=1
source "$(dirname "${BASH_SOURCE[0]}")/exit.sh"
source "$(dirname "${BASH_SOURCE[0]}")/stacks.sh"
source "$(dirname "${BASH_SOURCE[0]}")/wait.sh"

MARKHAUL_XVFB_PID=""
markhaul_xvfb_log=""
markhaul_display_start() {
  [ -z "${DISPLAY:-}" ] || return 0
  markhaul_xvfb_log=$(mktemp "${TMPDIR:-/tmp}/markhaul-xvfb-log.XXXXXX")
  markhaul_at_exit markhaul_display_stop
  markhaul_xvfb_start "$markhaul_xvfb_log" || return 1
  MARKHAUL_XVFB_PID=$markhaul_xvfb_pid
  DISPLAY=$markhaul_xvfb_display
  export DISPLAY MARKHAUL_XVFB_PID
}
markhaul_xvfb_start() { # LOG
  # Xvfb picks a free display itself and writes its number once it listens: a number chosen here
  # could be taken by someone else's server before this one starts. The file is new and empty
  # for each server: the shell truncates a reused one only after the fork, so the wait below
  # could read the previous server's number.
  local log=$1 number_file
  number_file=$(mktemp "${TMPDIR:-/tmp}/markhaul-xvfb.XXXXXX")
  # -noreset: the clipboard keeper is often the last client, and must keep its selection.
  Xvfb -displayfd 3 -screen 0 1024x768x24 -noreset -nolisten tcp 3>"$number_file" >>"$log" 2>&1 &
  markhaul_xvfb_pid=$!
  markhaul_wait_for 10 markhaul_xvfb_answered "$number_file" "$markhaul_xvfb_pid" || true
  if ! grep -q '^[0-9]' "$number_file"; then
    {
      echo "Xvfb did not start within 10 s"
      markhaul_stacks "$markhaul_xvfb_pid"
      markhaul_log_tail "$log"
    } >&2
    rm -f "$number_file"
    kill "$markhaul_xvfb_pid" 2>/dev/null || true
    wait "$markhaul_xvfb_pid" 2>/dev/null || true
    markhaul_xvfb_pid=""
    return 1
  fi
  markhaul_xvfb_display=":$(head -n 1 "$number_file")"
  rm -f "$number_file"
}
markhaul_xvfb_answered() { # NUMBER_FILE PID: the server wrote its number, or it has ended
  grep -q '^[0-9]' "$1" || markhaul_ended "$2"
}
markhaul_display_stop() {
  if [ -n "$MARKHAUL_XVFB_PID" ]; then
    kill "$MARKHAUL_XVFB_PID" 2>/dev/null || true
    wait "$MARKHAUL_XVFB_PID" 2>/dev/null || true
    MARKHAUL_XVFB_PID=""
    unset DISPLAY
  fi
  [ -z "$markhaul_xvfb_log" ] || rm -f "$markhaul_xvfb_log"
  markhaul_xvfb_log=""
}
