#!/usr/bin/env bash
set -euo pipefail
usage() {
    cat <<'TEXT'
Builds Markhaul, writes the sample newsreader data into a scratch working directory with a
Markhaul.ini naming it, and runs Markhaul there as a user would. Then it shows the address
list, the new section of the journal and what the clipboard holds.

  scripts/run-sample.sh [--screenshot FILE]

It builds in build/ (MARKHAUL_BUILD_DIR overrides), the tree scripts/test.sh builds too.
Without a display it starts its own Xvfb, and stops it at the end (the clipboard keeper goes
with it). --screenshot also saves a picture of the window as it looks while the run works.
TEXT
}

repo=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${MARKHAUL_BUILD_DIR:-$repo/build}")
shot=""

while [ $# -gt 0 ]; do
    case "$1" in
    --screenshot)
        [ $# -ge 2 ] || { echo "run-sample.sh: --screenshot needs a file name" >&2; exit 2; }
        shot=$(realpath -m "$2")
        shift 2
        ;;
    -h | --help)
        usage
        exit 0
        ;;
    *)
        echo "run-sample.sh: unknown argument '$1' (try --help)" >&2
        exit 2
        ;;
    esac
done
cd "$repo"
source scripts/lib/display.sh
source scripts/lib/build.sh

scripts/setup.sh
echo "== building in $build"
markhaul_configure default -B "$build" >/dev/null
cmake --build "$build" -j"$(nproc)" --target Markhaul markhaul-clipboard-keeper markhaul-fixture >/dev/null
markhaul="$build/bin/Markhaul"
fixture="$build/bin/markhaul-fixture"
[ -x "$fixture" ] || fixture=$(find "$build" -type f -name markhaul-fixture -perm -u+x | head -n 1)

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
    local pid=$! wid=""
    for _ in $(seq 100); do
        wid=$(xdotool search --onlyvisible --name '^Markhaul$' 2>/dev/null | head -n 1) || true
        [ -n "$wid" ] && break
        sleep 0.1
    done
    if [ -z "$wid" ]; then
        echo "run-sample.sh: the window did not appear; no screenshot" >&2
    else
        sleep 0.5
        local X Y WIDTH HEIGHT SCREEN WINDOW margin=12
        eval "$(xdotool getwindowgeometry --shell "$wid")"
        mkdir -p "$(dirname "$shot")"
        import -window root -crop "$((WIDTH + 2 * margin))x$((HEIGHT + 2 * margin))+$((X - margin))+$((Y - margin))" \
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
