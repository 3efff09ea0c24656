#!/usr/bin/env bash
set -euo pipefail
usage() {
  cat <<'TEXT'
Takes docs/screenshot-windows.png: the Windows build's window under Wine, on a private Xvfb.

  scripts/screenshot-windows.sh
TEXT
}
case "${1:-}" in
"") ;;
-h | --help) usage; exit 0 ;;
*) echo "screenshot-windows.sh: unknown argument '$1' (try --help)" >&2; exit 2 ;;
esac
cd "$(dirname "$0")/.."

scripts/build-windows.sh
scripts/setup.sh imagemagick
unset DISPLAY # always the private Xvfb: nothing else on the picture
source scripts/lib/wine.sh
markhaul_wine_session "$PWD/build-win/wineprefix" build-win/bin/markhaul-hold-desktop.exe

coproc stage { wine build-win/bin/markhaul-screenshot-stage.exe 2>/dev/null; }
read -r answer x y width height <&"${stage[0]}"
answer=${answer%$'\r'} height=${height%$'\r'}
[ "$answer" = ready ] || { echo "the window did not come up: $answer $x $y $width $height"; exit 1; }
margin=12
import -window root -crop "$((width + 2 * margin))x$((height + 2 * margin))+$((x - margin))+$((y - margin))" \
  +repage docs/screenshot-windows.png
exec {stage[1]}>&-
wait "$stage_PID"
echo "docs/screenshot-windows.png: ${width}x${height} window"
