# Sourced: gives the calling script an X display, starting a private Xvfb when there is none.
# The server is stopped when the calling shell exits.
if [ -z "${DISPLAY:-}" ]; then
  for n in $(seq 90 120); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { MARKHAUL_XVFB_DISPLAY=":$n"; break; }
  done
  Xvfb "$MARKHAUL_XVFB_DISPLAY" -screen 0 1024x768x24 -noreset -nolisten tcp >/dev/null 2>&1 &
  MARKHAUL_XVFB_PID=$!
  trap 'kill "$MARKHAUL_XVFB_PID" 2>/dev/null || true' EXIT
  export DISPLAY="$MARKHAUL_XVFB_DISPLAY"
  for _ in $(seq 50); do
    xdpyinfo >/dev/null 2>&1 && break
    sleep 0.1
  done
fi
