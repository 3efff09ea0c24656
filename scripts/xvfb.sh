# Sourced: gives the calling script an X display, starting a private Xvfb when there is none.
# The server is stopped when the calling shell exits.
if [ -z "${DISPLAY:-}" ]; then
  # Xvfb picks a free display itself and writes its number once it listens: a number chosen here
  # could be taken by someone else's server before this one starts.
  MARKHAUL_XVFB_FILE=$(mktemp "${TMPDIR:-/tmp}/markhaul-xvfb.XXXXXX")
  Xvfb -displayfd 3 -screen 0 1024x768x24 -noreset -nolisten tcp 3>"$MARKHAUL_XVFB_FILE" >/dev/null 2>&1 &
  MARKHAUL_XVFB_PID=$!
  trap 'kill "$MARKHAUL_XVFB_PID" 2>/dev/null || true' EXIT
  for _ in $(seq 100); do
    grep -q '^[0-9]' "$MARKHAUL_XVFB_FILE" && break
    sleep 0.1
  done
  grep -q '^[0-9]' "$MARKHAUL_XVFB_FILE" || { echo "xvfb.sh: Xvfb did not start within 10 s" >&2; exit 1; }
  export DISPLAY=":$(head -n 1 "$MARKHAUL_XVFB_FILE")"
  rm -f "$MARKHAUL_XVFB_FILE"
fi
