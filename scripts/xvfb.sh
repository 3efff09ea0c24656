# Sourced: gives the calling script an X display, starting a private Xvfb when there is none.
# The server is stopped when the calling shell exits. A server that does not start within 10 s
# ends the caller, after its stacks and the end of its log.
if [ -z "${DISPLAY:-}" ]; then
  source "$(dirname "${BASH_SOURCE[0]}")/stacks.sh"
  # Xvfb picks a free display itself and writes its number once it listens: a number chosen here
  # could be taken by someone else's server before this one starts.
  MARKHAUL_XVFB_FILE=$(mktemp "${TMPDIR:-/tmp}/markhaul-xvfb.XXXXXX")
  MARKHAUL_XVFB_LOG=$(mktemp "${TMPDIR:-/tmp}/markhaul-xvfb-log.XXXXXX")
  Xvfb -displayfd 3 -screen 0 1024x768x24 -noreset -nolisten tcp 3>"$MARKHAUL_XVFB_FILE" >"$MARKHAUL_XVFB_LOG" 2>&1 &
  MARKHAUL_XVFB_PID=$!
  trap 'kill "$MARKHAUL_XVFB_PID" 2>/dev/null || true; rm -f "$MARKHAUL_XVFB_LOG"' EXIT
  markhaul_xvfb_deadline=$((SECONDS + 10))
  until grep -q '^[0-9]' "$MARKHAUL_XVFB_FILE" || [ "$SECONDS" -ge "$markhaul_xvfb_deadline" ] ||
    ! kill -0 "$MARKHAUL_XVFB_PID" 2>/dev/null; do
    sleep 0.1
  done
  if ! grep -q '^[0-9]' "$MARKHAUL_XVFB_FILE"; then
    {
      echo "xvfb.sh: Xvfb did not start within 10 s"
      markhaul_stacks "$MARKHAUL_XVFB_PID"
      markhaul_log_tail "$MARKHAUL_XVFB_LOG"
    } >&2
    exit 1
  fi
  export DISPLAY=":$(head -n 1 "$MARKHAUL_XVFB_FILE")"
  rm -f "$MARKHAUL_XVFB_FILE"
  unset markhaul_xvfb_deadline
fi
