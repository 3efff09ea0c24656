#!/usr/bin/env bash
set -euo pipefail
usage() {
  cat <<'TEXT'
Takes docs/screenshot-windows.png: builds the Windows tree (scripts/build-windows.sh), and
shows the window of its Markhaul.exe under Wine on a private Xvfb, staged by
markhaul-screenshot-stage.exe, for ImageMagick's import to take.

  scripts/screenshot-windows.sh
TEXT
}
cd "$(dirname "$0")/.."
source scripts/lib/args.sh
markhaul_args -- "$@"
source scripts/lib/build.sh

scripts/build-windows.sh
scripts/setup.sh imagemagick
unset DISPLAY # always the private Xvfb: nothing else on the picture
source scripts/lib/wine.sh
tree=$(markhaul_tree windows)
markhaul_wine_session "$tree/wineprefix" "$tree/bin/markhaul-hold-desktop.exe"

coproc stage { wine "$tree/bin/markhaul-screenshot-stage.exe" 2>/dev/null; }
stage_pid=$!
read -r answer x y width height <&"${stage[0]}"
answer=${answer%$'\r'} height=${height%$'\r'}
[ "$answer" = ready ] || {
  echo "the window did not come up: $answer $x $y $width $height"
  exit 1
}
margin=12
import -window root -crop "$((width + 2 * margin))x$((height + 2 * margin))+$((x - margin))+$((y - margin))" \
  +repage docs/screenshot-windows.png
stage_input=${stage[1]}
exec {stage_input}>&-
wait "$stage_pid"
echo "docs/screenshot-windows.png: ${width}x${height} window"
