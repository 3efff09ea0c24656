# shellcheck shell=bash
# Sourced: an X display for the calling script.
#
#   markhaul_display_start   keeps $DISPLAY when it is set; otherwise starts a private Xvfb,
#                            exports DISPLAY and MARKHAUL_XVFB_PID, and ends the server when the
#                            shell exits. A server that does not listen within 10 s is ended
#                            after its stacks and the end of its log, and the call returns 1.
#   markhaul_display_stop    ends that server now (a clipboard keeper on it goes with it)
[ -z "${markhaul_display_loaded:-}" ] || return 0
markhaul_display_loaded=1
source "$(dirname "${BASH_SOURCE[0]}")/exit.sh"
source "$(dirname "${BASH_SOURCE[0]}")/stacks.sh"

MARKHAUL_XVFB_PID=""
markhaul_xvfb_log=""
markhaul_display_start() {
  [ -z "${DISPLAY:-}" ] || return 0
  # Xvfb picks a free display itself and writes its number once it listens: a number chosen here
  # could be taken by someone else's server before this one starts.
  local number_file deadline
  number_file=$(mktemp "${TMPDIR:-/tmp}/markhaul-xvfb.XXXXXX")
  markhaul_xvfb_log=$(mktemp "${TMPDIR:-/tmp}/markhaul-xvfb-log.XXXXXX")
  # -noreset: the clipboard keeper is often the last client, and must keep its selection.
  Xvfb -displayfd 3 -screen 0 1024x768x24 -noreset -nolisten tcp 3>"$number_file" >"$markhaul_xvfb_log" 2>&1 &
  MARKHAUL_XVFB_PID=$!
  markhaul_at_exit markhaul_display_stop
  deadline=$((SECONDS + 10))
  # An ended server may stay a zombie for a while: its state tells, not kill -0.
  until grep -q '^[0-9]' "$number_file" || [ "$SECONDS" -ge "$deadline" ] ||
    [[ "$(ps -o stat= -p "$MARKHAUL_XVFB_PID" 2>/dev/null)" =~ ^(Z|$) ]]; do
    sleep 0.1
  done
  if ! grep -q '^[0-9]' "$number_file"; then
    {
      echo "Xvfb did not start within 10 s"
      markhaul_stacks "$MARKHAUL_XVFB_PID"
      markhaul_log_tail "$markhaul_xvfb_log"
    } >&2
    rm -f "$number_file"
    markhaul_display_stop
    return 1
  fi
  DISPLAY=":$(head -n 1 "$number_file")"
  export DISPLAY MARKHAUL_XVFB_PID
  rm -f "$number_file"
}
markhaul_display_stop() {
  [ -n "$MARKHAUL_XVFB_PID" ] || return 0
  kill "$MARKHAUL_XVFB_PID" 2>/dev/null || true
  wait "$MARKHAUL_XVFB_PID" 2>/dev/null || true
  rm -f "$markhaul_xvfb_log"
  MARKHAUL_XVFB_PID=""
  unset DISPLAY
}
