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
source "$(dirname "$0")/../../scripts/lib/stacks.sh"
source "$(dirname "$0")/../../scripts/lib/wait.sh"
source "$(dirname "$0")/../../scripts/lib/display.sh"
for tool in weston Xvfb xclip wl-paste wl-copy iconv; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

tmp=$(mktemp -d "${TMPDIR:-/tmp}/markhaul-wayland.XXXXXX")
xvfb_pid=""
weston_pid=""
markhaul_pid=""
fail() {
    echo "FAIL: $*" >&2
    markhaul_log_tail "$tmp/weston.log" "$tmp/xvfb.log" >&2
    exit 1
}
# Where a process that did not end in time stood, and the servers' state, then fail.
fail_stuck() {
    local what=$1
    shift
    {
        echo "FAIL: $what"
        markhaul_stacks "$@"
        echo "--- the servers and the session's helpers"
        markhaul_state ${weston_pid:+"$weston_pid"} ${xvfb_pid:+"$xvfb_pid"} $(session_processes)
    } >&2
    fail "$what"
}
# Processes left with this session's runtime directory in their environment: the keeper and wl-copy.
session_processes() { markhaul_processes_with 'markhaul-clipboard-keeper|wl-copy' "XDG_RUNTIME_DIR=$tmp/run"; }
stop() {
    [ -z "$markhaul_pid" ] || { kill -9 "$markhaul_pid" 2>/dev/null || true; wait "$markhaul_pid" 2>/dev/null || true; }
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

# Sessions run side by side: Xvfb picks a free display itself.
markhaul_xvfb_start "$tmp/xvfb.log" || fail "Xvfb did not start"
xvfb_pid=$markhaul_xvfb_pid
n=${markhaul_xvfb_display#:}

mkdir -m 700 "$tmp/run"
export XDG_RUNTIME_DIR="$tmp/run"
socket="markhaul-$$"
xwayland=(--xwayland)
[ "$session" != wayland-only ] || xwayland=()
DISPLAY=":$n" weston --backend=x11-backend.so --socket="$socket" --idle-time=0 --width=800 --height=600 \
    "${xwayland[@]}" --log="$tmp/weston.log" >/dev/null 2>&1 &
weston_pid=$!
markhaul_wait_for 20 test -S "$XDG_RUNTIME_DIR/$socket" || fail_stuck "weston did not open its socket within 20 s" "$weston_pid"
x_display=""
if [ ${#xwayland[@]} -gt 0 ]; then
    markhaul_wait_for 20 grep -q 'xserver listening on display' "$tmp/weston.log" ||
        fail_stuck "weston did not start Xwayland within 20 s" "$weston_pid"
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
(cd "$work" && exec env "${env[@]}" "$bin/Markhaul") >"$tmp/markhaul.out" 2>&1 &
markhaul_pid=$!
markhaul_ended() {
    case "$(ps -o stat= -p "$markhaul_pid")" in "" | Z*) return 0 ;; *) return 1 ;; esac
}
if ! markhaul_wait_for 60 markhaul_ended; then
    fail_stuck "Markhaul still ran after 60 s; its output: $(cat "$tmp/markhaul.out")" "$markhaul_pid"
fi
status=0
wait "$markhaul_pid" || status=$?
markhaul_pid=""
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
markhaul_wait_for 10 wayland_paste ||
    fail_stuck "a Wayland program pasted $(wc -c <"$tmp/wayland.got") bytes, not the $(wc -c <"$tmp/expected") of the list; $(cat "$tmp/readers.err" 2>/dev/null)" \
        $(session_processes)
echo "wl-paste: the whole list ($(wc -c <"$tmp/expected") bytes)"
if [ -n "$x_display" ]; then
    markhaul_wait_for 10 x_paste ||
        fail_stuck "an X program pasted $(wc -c <"$tmp/x.got") bytes, not the $(wc -c <"$tmp/expected") of the list; $(cat "$tmp/readers.err" 2>/dev/null)" \
            $(session_processes)
    echo "xclip: the whole list"
fi
