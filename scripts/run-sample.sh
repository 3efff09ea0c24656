#!/usr/bin/env bash
set -euo pipefail
usage() {
  cat <<'TEXT'
Builds Markhaul, writes the sample newsreader data into a scratch working directory with a
Markhaul.ini naming it, and runs Markhaul there as a user would. Then it shows the address
list, the new section of the journal and what the clipboard holds.

  scripts/run-sample.sh [--screenshot FILE]

It builds in the tree of the preset "default" (cmake --build --preset default), the tree
scripts/test.sh builds too. Without a display it starts its own Xvfb, and stops it at the end
(the clipboard keeper goes with it). --screenshot also saves a picture of the window as it
looks while the run works.
TEXT
}

repo=$(cd "$(dirname "$0")/.." && pwd)
cd "$repo"
source scripts/lib/args.sh
markhaul_args --screenshot= -- "$@"
source scripts/lib/display.sh
source scripts/lib/build.sh
source scripts/lib/wait.sh
shot=""
[ -z "${opt_screenshot:-}" ] || shot=$(realpath -m "$opt_screenshot")

scripts/setup.sh
build=$(markhaul_tree default)
echo "== building in $build"
markhaul_configure default >/dev/null
cmake --build --preset default --target Markhaul markhaul-clipboard-keeper markhaul-fixture >/dev/null
markhaul="$build/bin/Markhaul"
fixture="$build/bin/markhaul-fixture"

work=$(mktemp -d "${TMPDIR:-/tmp}/markhaul-sample.XXXXXX")
"$fixture" sample "$work/data"
printf 'data\r\n' >"$work/Markhaul.ini"
# Without a session (su, ssh, a container) Qt warns that XDG_RUNTIME_DIR is not set; a private
# one in the scratch directory stands in.
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  export XDG_RUNTIME_DIR="$work/runtime"
  mkdir -m 0700 "$XDG_RUNTIME_DIR"
fi

markhaul_display_start
[ -z "$MARKHAUL_XVFB_PID" ] || echo "== started Xvfb on $DISPLAY"

window_up() {
  wid=$(xdotool search --onlyvisible --name '^Markhaul$' 2>/dev/null | head -n 1) && [ -n "$wid" ]
}
# A data directory whose catalogue is a pipe nobody writes: the run waits on it with the window
# up, long enough to take its picture.
take_screenshot() {
  local dir="$work/screenshot"
  mkdir -p "$dir/data"
  cp -r "$work/data/." "$dir/data/"
  rm "$dir/data/groups.dat"
  mkfifo "$dir/data/groups.dat"
  printf 'data\r\n' >"$dir/Markhaul.ini"
  (cd "$dir" && exec "$markhaul") &
  local pid=$! key value
  if ! markhaul_wait_for 10 window_up; then
    echo "run-sample.sh: the window did not appear within 10 s; no screenshot" >&2
  else
    sleep 0.5
    local -A at
    while IFS='=' read -r key value; do at[$key]=$value; done < <(xdotool getwindowgeometry --shell "$wid")
    local margin=12
    mkdir -p "$(dirname "$shot")"
    import -window root -crop "$((at[WIDTH] + 2 * margin))x$((at[HEIGHT] + 2 * margin))+$((at[X] - margin))+$((at[Y] - margin))" \
      +repage "$shot"
    echo "== screenshot of the window in $shot"
  fi
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}
[ -z "$shot" ] || take_screenshot

echo "== running Markhaul in $work"
status=0
(cd "$work" && "$markhaul") || status=$?
echo "== Markhaul exited with status $status"

echo "== actuallist.txt"
if [ -f "$work/actuallist.txt" ]; then tr -d '\r' <"$work/actuallist.txt"; else echo "(not written)"; fi
# The scratch directory starts without a journal, so all of it is this run's section.
echo "== new section of processed.txt"
if [ -f "$work/processed.txt" ]; then tr -d '\r' <"$work/processed.txt" | sed '/./,$!d'; else echo "(not written)"; fi
echo "== clipboard (xclip -o -selection clipboard)"
xclip -o -selection clipboard 2>&1 | tr -d '\r' || true
echo

markhaul_display_stop
echo "== the scratch directory stays for a look: $work"
exit "$status"
