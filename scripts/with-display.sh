#!/usr/bin/env bash
set -uo pipefail
usage() {
  cat <<'TEXT'
Runs a command with an X display: the one in $DISPLAY, or else a private Xvfb that is ended
when the command has ended (a clipboard keeper left on it goes with it).

  scripts/with-display.sh COMMAND [ARG...]

for instance: scripts/with-display.sh ctest --test-dir build --output-on-failure
Exits with the command's status; with 1 when no display could be started.
TEXT
}
case "${1:-}" in
"")
  usage >&2
  exit 2
  ;;
-h | --help)
  usage
  exit 0
  ;;
esac
source "$(dirname "$0")/lib/display.sh"
markhaul_display_start || exit 1
status=0
"$@" || status=$?
exit "$status"
