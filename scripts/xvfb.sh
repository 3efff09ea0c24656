# Sourced: gives the calling script an X display, starting a private Xvfb when there is none.
# The server is stopped when the calling shell exits. A server that does not answer within
# 10 s fails the caller, after its stacks and the end of its log.
if [ -z "${DISPLAY:-}" ]; then
  source "$(dirname "${BASH_SOURCE[0]}")/stacks.sh"
  for n in $(seq 90 120); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { MARKHAUL_XVFB_DISPLAY=":$n"; break; }
  done
  MARKHAUL_XVFB_LOG=$(mktemp "${TMPDIR:-/tmp}/markhaul-xvfb.XXXXXX")
  Xvfb "$MARKHAUL_XVFB_DISPLAY" -screen 0 1024x768x24 -noreset -nolisten tcp >"$MARKHAUL_XVFB_LOG" 2>&1 &
  MARKHAUL_XVFB_PID=$!
  trap 'kill "$MARKHAUL_XVFB_PID" 2>/dev/null || true; rm -f "$MARKHAUL_XVFB_LOG"' EXIT
  export DISPLAY="$MARKHAUL_XVFB_DISPLAY"
  markhaul_xvfb_up=""
  markhaul_xvfb_deadline=$((SECONDS + 10))
  while [ "$SECONDS" -lt "$markhaul_xvfb_deadline" ] && kill -0 "$MARKHAUL_XVFB_PID" 2>/dev/null; do
    timeout 5 xdpyinfo >/dev/null 2>&1 && { markhaul_xvfb_up=1; break; }
    sleep 0.1
  done
  if [ -z "$markhaul_xvfb_up" ]; then
    {
      echo "Xvfb $DISPLAY did not answer within 10 s"
      markhaul_stacks "$MARKHAUL_XVFB_PID"
      markhaul_log_tail "$MARKHAUL_XVFB_LOG"
    } >&2
    return 1
  fi
  unset markhaul_xvfb_up markhaul_xvfb_deadline
fi
