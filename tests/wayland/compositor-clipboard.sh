#!/usr/bin/env bash
# The real Markhaul runs on the sample data inside a private weston (its X11 backend, in a
# private Xvfb) and exits; then X programs (xclip) and Wayland programs (wl-paste) must paste
# the whole address list.
#
#   compositor-clipboard.sh BIN_DIR SESSION
#
#   xwayland          weston with Xwayland; Markhaul sees DISPLAY and WAYLAND_DISPLAY
#   wayland           weston with Xwayland; Markhaul sees WAYLAND_DISPLAY alone
#   wayland-terminal  as wayland, with the terminal front end
#   wayland-only      weston without Xwayland; a Wayland reader only
#
# Exits 77 (skipped) when weston, Xvfb, xclip or wl-clipboard is not installed.
set -euo pipefail

bin=$(realpath "$1")
session=$2
for tool in weston Xvfb xclip wl-paste wl-copy iconv; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

tmp=$(mktemp -d "${TMPDIR:-/tmp}/markhaul-wayland.XXXXXX")
xvfb_pid=""
weston_pid=""
fail() {
    echo "FAIL: $*" >&2
    [ ! -f "$tmp/weston.log" ] || { echo "--- end of weston's log" >&2; tail -n 20 "$tmp/weston.log" >&2; }
    exit 1
}
# Processes left with this session's runtime directory in their environment: the keeper and wl-copy.
session_processes() {
    local pid
    for pid in $(pgrep -f 'markhaul-clipboard-keeper|wl-copy' || true); do
        tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qxF "XDG_RUNTIME_DIR=$tmp/run" && echo "$pid"
    done
    return 0
}
stop() {
    [ -z "$weston_pid" ] || { kill "$weston_pid" 2>/dev/null || true; wait "$weston_pid" 2>/dev/null || true; }
    [ -z "$xvfb_pid" ] || { kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; }
    # Both end with their display; any that does not is a fault, and must not outlive the test.
    local left=""
    for _ in $(seq 100); do
        left=$(session_processes)
        [ -n "$left" ] || break
        sleep 0.05
    done
    if [ -n "$left" ]; then
        echo "FAIL: still running after the compositor ended: $(ps -o pid=,args= -p "${left//$'\n'/,}")" >&2
        kill -9 $left 2>/dev/null || true
        rm -rf "$tmp"
        exit 1
    fi
    rm -rf "$tmp"
}
trap stop EXIT

# Runs COMMAND until it succeeds; gives up once SECONDS have passed.
wait_for() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.05
    done
}

# Xvfb picks a free display itself: sessions run side by side, and a number chosen here could be
# taken by another one before its server starts. It writes the number once it listens.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$tmp/display" >"$tmp/xvfb.log" 2>&1 &
xvfb_pid=$!
wait_for 10 grep -q '^[0-9]' "$tmp/display" || fail "Xvfb did not start: $(cat "$tmp/xvfb.log")"
n=$(head -n 1 "$tmp/display")

mkdir -m 700 "$tmp/run"
export XDG_RUNTIME_DIR="$tmp/run"
socket="markhaul-$$"
xwayland=(--xwayland)
[ "$session" != wayland-only ] || xwayland=()
DISPLAY=":$n" weston --backend=x11-backend.so --socket="$socket" --idle-time=0 --width=800 --height=600 \
    "${xwayland[@]}" --log="$tmp/weston.log" >/dev/null 2>&1 &
weston_pid=$!
wait_for 20 test -S "$XDG_RUNTIME_DIR/$socket" || fail "weston did not open its socket"
x_display=""
if [ ${#xwayland[@]} -gt 0 ]; then
    wait_for 20 grep -q 'xserver listening on display' "$tmp/weston.log" || fail "weston did not start Xwayland"
    x_display=$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$tmp/weston.log" | head -n 1)
fi

work="$tmp/work"
mkdir "$work"
"$bin/markhaul-fixture" sample "$work/data" >/dev/null
printf 'data\r\n' >"$work/Markhaul.ini"

env=(-u DISPLAY -u QT_QPA_PLATFORM WAYLAND_DISPLAY="$socket")
case "$session" in
xwayland) env+=(DISPLAY="$x_display" XDG_SESSION_TYPE=wayland) ;;
wayland | wayland-only) env+=(XDG_SESSION_TYPE=wayland) ;;
# A platform that cannot start here sends Markhaul to its terminal front end.
wayland-terminal) env+=(QT_QPA_PLATFORM=xcb) ;;
*) fail "unknown session '$session'" ;;
esac
status=0
(cd "$work" && exec timeout 60 env "${env[@]}" "$bin/Markhaul") >"$tmp/markhaul.out" 2>&1 || status=$?
[ "$status" -eq 0 ] || fail "Markhaul exited with status $status: $(cat "$tmp/markhaul.out")"
# The terminal front end writes the wait line; the window does not.
if [ "$session" = wayland-terminal ]; then
    grep -q 'please wait' "$tmp/markhaul.out" || fail "the terminal front end did not run"
elif grep -q 'please wait' "$tmp/markhaul.out"; then
    fail "Markhaul ran without its window: $(cat "$tmp/markhaul.out")"
fi

iconv -f WINDOWS-1252 -t UTF-8 "$work/actuallist.txt" >"$tmp/expected"
[ -s "$tmp/expected" ] || fail "the sample run wrote no addresses"
same_as_expected() { cmp -s "$tmp/expected" "$1"; }
wayland_paste() {
    timeout 5 env -u DISPLAY WAYLAND_DISPLAY="$socket" wl-paste -n -t 'text/plain;charset=utf-8' \
        >"$tmp/wayland.got" 2>>"$tmp/readers.err" && same_as_expected "$tmp/wayland.got"
}
x_paste() {
    timeout 5 env DISPLAY="$x_display" xclip -o -selection clipboard -t UTF8_STRING \
        >"$tmp/x.got" 2>>"$tmp/readers.err" && same_as_expected "$tmp/x.got"
}
wait_for 10 wayland_paste ||
    fail "a Wayland program pasted $(wc -c <"$tmp/wayland.got") bytes, not the $(wc -c <"$tmp/expected") of the list"
echo "wl-paste: the whole list ($(wc -c <"$tmp/expected") bytes)"
if [ -n "$x_display" ]; then
    wait_for 10 x_paste ||
        fail "an X program pasted $(wc -c <"$tmp/x.got") bytes, not the $(wc -c <"$tmp/expected") of the list"
    echo "xclip: the whole list"
fi
