#!/usr/bin/env bash
# Runs the real Markhaul inside each Linux desktop's own compositor, in a private headless
# session, started as the session's child the way a launcher starts it. After Markhaul has
# exited by itself, Wayland programs (wl-paste) and, where X runs, X programs (xclip) must paste
# the whole address list. Prints one table.
#
#   scripts/desktops.sh [--runs N] [--bin DIR] [ROW_PATTERN]
#
#   ROW_PATTERN  an extended regular expression on "desktop/session", e.g. 'gnome/xwayland'
#   --runs N     runs each session N times (default 1)
#   --bin DIR    where Markhaul, its keeper, markhaul-fixture and markhaul-bench-data are
#                (default build/bin; missing ones are built there)
#
# Each list goes through every session: the sample's (292 bytes), about 5 MiB, and the 1x
# benchmark's 200,000 addresses (16.7 MB). Where a reader cannot get the list, the same text
# is published from a shell (wl-copy or xclip -i); when that fails the same way, the row shows
# a limit of the compositor, not a fault of Markhaul. Exits 1 when any row fails.
set -euo pipefail
self=$(realpath "$0")
repo=$(dirname "$(dirname "$self")")
source "$repo/scripts/stacks.sh"

# Every session's rows: desktop/session, then the packages it needs.
rows=(
  "gnome/xwayland mutter xwayland dbus python3-gi"
  "gnome/wayland mutter dbus python3-gi"
  "kde/xwayland kwin-wayland xwayland dbus"
  "kde/wayland kwin-wayland dbus"
  "sway/xwayland sway xwayland"
  "sway/wayland sway"
  "xfce/x11 xvfb xfwm4 xfce4-settings xfce4-clipman dbus dbus-x11"
  "weston/xwayland weston xwayland xvfb"
  "weston/wayland weston xvfb"
)
common_packages=(wl-clipboard xclip x11-utils xauth libglib2.0-bin gdb)

markhaul_deadline=180 # the 16.7 MB list on a loaded machine
paste_deadline=60
session_deadline=900

# --- inside a session -------------------------------------------------------------------------

# Times one command into $took (seconds, 0.1 s).
timed() {
  local t0=$EPOCHREALTIME status=0
  "$@" || status=$?
  took=$(awk -v a="$t0" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.1f", b - a }')
  return $status
}

# Runs COMMAND until it succeeds; gives up once SECONDS have passed.
wait_for() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

result() { # SIZE READER RESULT SECONDS
  printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$desktop" "$session" "$1" "$2" "$3" "$4" >>"$MARKHAUL_DESKTOP_RESULTS"
}

wayland_paste() { # OUT
  [ -n "${WAYLAND_DISPLAY:-}" ] &&
    timeout 20 env -u DISPLAY wl-paste -n -t 'text/plain;charset=utf-8' >"$1" 2>>"$scratch/readers.err"
}
x_paste() { # OUT
  [ -n "${DISPLAY:-}" ] && timeout 20 xclip -o -selection clipboard -t UTF8_STRING >"$1" 2>>"$scratch/readers.err"
}

# A reader's whole list within the deadline, or why not.
paste_check() { # READER EXPECTED
  local reader=$1 expected=$2 got="$scratch/got"
  : >"$got"
  wait_for "$paste_deadline" eval "${reader}_paste \"$got\" && cmp -s \"$expected\" \"$got\""
}

# The same text published from a shell: does the reader fail the same way?
reference_check() { # READER EXPECTED
  local reader=$1 expected=$2 publisher pid status=1
  for publisher in wl-copy xclip; do
    case $publisher in
    wl-copy) [ -n "${WAYLAND_DISPLAY:-}" ] || continue ;;
    xclip) [ -n "${DISPLAY:-}" ] || continue ;;
    esac
    if [ $publisher = wl-copy ]; then
      (env -u DISPLAY timeout 120 wl-copy -t 'text/plain;charset=utf-8' <"$expected" >/dev/null 2>&1) &
    else
      (timeout 120 xclip -i -selection clipboard -t UTF8_STRING -loops 0 <"$expected" >/dev/null 2>&1) &
    fi
    pid=$!
    # The selection this run's Markhaul left would answer until the publisher owns it.
    sleep 1
    if paste_check "$reader" "$expected"; then
      echo "$publisher: whole"
      status=0
    else
      echo "$publisher: $(wc -c <"$scratch/got") bytes"
    fi
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  return $status
}

run_inner() {
  desktop=${MARKHAUL_DESKTOP_ROW%/*}
  session=${MARKHAUL_DESKTOP_ROW#*/}
  scratch=$(mktemp -d "${TMPDIR:-/tmp}/markhaul-desktop-run.XXXXXX")
  local bin=$MARKHAUL_DESKTOP_BIN size work expected status pid readers reader
  case "$session" in
  # A Wayland session without Xwayland gives its programs no DISPLAY.
  wayland) unset DISPLAY ;;
  x11) unset WAYLAND_DISPLAY ;;
  esac
  [ -z "${MARKHAUL_DESKTOP_SETUP:-}" ] || eval "$MARKHAUL_DESKTOP_SETUP"
  for size in sample 5MiB 16.7MB; do
    work="$MARKHAUL_DESKTOP_DATA/$size/work"
    rm -f "$work/actuallist.txt" "$work/processed.txt"
    : >"$scratch/markhaul.out"
    (cd "$work" && exec "$bin/Markhaul") >"$scratch/markhaul.out" 2>&1 &
    pid=$!
    markhaul_ended() { case "$(ps -o stat= -p "$pid")" in "" | Z*) return 0 ;; *) return 1 ;; esac }
    local t0=$EPOCHREALTIME
    if ! wait_for "$markhaul_deadline" markhaul_ended; then
      {
        echo "Markhaul still ran after $markhaul_deadline s ($desktop/$session, $size list)"
        markhaul_stacks "$pid"
        markhaul_log_tail "$scratch/markhaul.out" ${MARKHAUL_DESKTOP_LOG:+"$MARKHAUL_DESKTOP_LOG"}
      } >&2
      kill -9 "$pid" 2>/dev/null || true
      result "$size" Markhaul "FAIL: still ran after $markhaul_deadline s" "$markhaul_deadline"
      continue
    fi
    status=0
    wait "$pid" || status=$?
    local ran
    ran=$(awk -v a="$t0" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.1f", b - a }')
    if [ "$status" -ne 0 ]; then
      result "$size" Markhaul "FAIL: status $status: $(tr '\n' ' ' <"$scratch/markhaul.out" | cut -c1-160)" "$ran"
      continue
    fi
    expected="$scratch/expected"
    iconv -f WINDOWS-1252 -t UTF-8 "$work/actuallist.txt" >"$expected"
    readers=()
    [ -z "${WAYLAND_DISPLAY:-}" ] || readers+=(wayland)
    [ -z "${DISPLAY:-}" ] || readers+=(x)
    [ -z "${MARKHAUL_DESKTOP_CHECK:-}" ] || eval "$MARKHAUL_DESKTOP_CHECK"
    for reader in "${readers[@]}"; do
      local name=wl-paste
      [ "$reader" = wayland ] || name=xclip
      if timed paste_check "$reader" "$expected"; then
        result "$size" "$name" whole "$(awk -v a="$ran" -v b="$took" 'BEGIN { printf "%.1f", a + b }')"
      else
        local got reference
        got=$(wc -c <"$scratch/got")
        reference=$(reference_check "$reader" "$expected" | paste -sd, -) || true
        if [[ "$reference" == *whole* ]]; then
          result "$size" "$name" "FAIL: $got of $(wc -c <"$expected") bytes; $reference" "$ran"
        else
          result "$size" "$name" "limit: $got bytes; $reference" "$ran"
        fi
      fi
    done
  done
  [ -z "${keyboard_pid:-}" ] || kill "$keyboard_pid" 2>/dev/null || true
  rm -rf "$scratch"
}

# GNOME: mutter's seat has no keyboard until a remote-desktop session adds one; wl-copy needs it.
gnome_keyboard() {
  /usr/bin/python3 - >"$scratch/keyboard" <<'EOF' &
import sys, time
from gi.repository import Gio, GLib

bus = Gio.bus_get_sync(Gio.BusType.SESSION)
name = "org.gnome.Mutter.RemoteDesktop"
def call(path, method, args=None, reply=None):
    iface = name + (".Session" if "Session" in path else "")
    return bus.call_sync(name, path, iface, method, args, reply, 0, 5000, None)
deadline = time.monotonic() + 20
while True:
    try:
        path = call("/org/gnome/Mutter/RemoteDesktop", "CreateSession", None, GLib.VariantType("(o)")).unpack()[0]
        break
    except GLib.Error:
        if time.monotonic() > deadline:
            raise
        time.sleep(0.2)
call(path, "Start")
for pressed in (True, False):
    call(path, "NotifyKeyboardKeysym", GLib.Variant("(ub)", (0xFFE1, pressed)))  # Shift
print("keyboard ready", flush=True)
# The session, and with it the keyboard, lasts as long as this connection.
time.sleep(3600)
EOF
  keyboard_pid=$!
  wait_for 20 grep -q 'keyboard ready' "$scratch/keyboard" || echo "no remote-desktop keyboard within 20 s" >&2
}

if [ "${1:-}" = --inner ]; then
  run_inner
  exit 0
fi

# --- the sessions -----------------------------------------------------------------------------

runs=1
bin="$repo/build/bin"
pattern=.
while [ $# -gt 0 ]; do
  case "$1" in
  --runs)
    runs=$2
    shift 2
    ;;
  --bin)
    bin=$(realpath "$2")
    shift 2
    ;;
  -h | --help) sed -n '2,/^set /p' "$self" | sed '$d' | sed 's/^# \{0,1\}//'; exit 0 ;;
  *)
    pattern=$1
    shift
    ;;
  esac
done

chosen=()
packages=("${common_packages[@]}")
for row in "${rows[@]}"; do
  read -r name needs <<<"$row"
  [[ "$name" =~ $pattern ]] || continue
  chosen+=("$name")
  read -ra more <<<"$needs"
  packages+=("${more[@]}")
done
((${#chosen[@]})) || { echo "no row matches '$pattern'" >&2; exit 2; }
"$repo/scripts/setup.sh" "${packages[@]}"

tools=(Markhaul markhaul-clipboard-keeper markhaul-fixture markhaul-bench-data)
for tool in "${tools[@]}"; do
  [ -x "$bin/$tool" ] || { cmake --build "$(dirname "$bin")" -j2 --target "${tools[@]}"; break; }
done

tmp=$(mktemp -d "${TMPDIR:-/tmp}/markhaul-desktops.XXXXXX")
chmod 755 "$tmp"
session_pid=""
cleanup() {
  [ -z "$session_pid" ] || { kill -9 "$session_pid" 2>/dev/null || true; }
  rm -rf "$tmp"
}
trap cleanup EXIT

# The three lists' data directories, each with its working directory.
data="$tmp/data"
mkdir -p "$data/sample/work" "$data/5MiB/work"
"$bin/markhaul-fixture" sample "$data/sample/data"
printf '%s\r\n' "$data/sample/data" >"$data/sample/work/Markhaul.ini"
"$bin/markhaul-fixture" groups "$data/5MiB/data" 80000 alt.binaries.test
printf '%s\r\n' "$data/5MiB/data" >"$data/5MiB/work/Markhaul.ini"
"$bin/markhaul-bench-data" "$data/16.7MB" 1 >/dev/null

results="$tmp/results"
: >"$results"
chmod 666 "$results"

# Starts one session in the background; sets session_pid and log.
start_session() { # ROW
  local row=$1 run_dir="$tmp/run-$RANDOM"
  log="$tmp/${row//\//-}.log"
  mkdir -m 700 "$run_dir"
  local base_env=(env -u DISPLAY -u WAYLAND_DISPLAY -u XAUTHORITY -u QT_QPA_PLATFORM -u DBUS_SESSION_BUS_ADDRESS
    XDG_RUNTIME_DIR="$run_dir" MARKHAUL_DESKTOP_ROW="$row" MARKHAUL_DESKTOP_BIN="$bin" MARKHAUL_DESKTOP_DATA="$data"
    MARKHAUL_DESKTOP_RESULTS="$results" MARKHAUL_DESKTOP_LOG="$log" XDG_SESSION_TYPE=wayland)
  case "$row" in
  gnome/*)
    local x11=()
    [ "$row" = gnome/xwayland ] || x11=(--no-x11)
    "${base_env[@]}" XDG_CURRENT_DESKTOP=GNOME MARKHAUL_DESKTOP_SETUP=gnome_keyboard \
      dbus-run-session -- mutter --headless --wayland "${x11[@]}" --virtual-monitor 1024x768 \
      -- "$self" --inner >"$log" 2>&1 &
    ;;
  *)
    echo "unknown row $row" >&2
    return 1
    ;;
  esac
  session_pid=$!
}


# The compositors' own versions, as their packages give them.
version() { # ROW
  case "$1" in
  gnome/*) mutter --version | head -n 1 ;;
  kde/*) echo "kwin_wayland $(dpkg-query -W -f='${Version}' kwin-wayland)" ;;
  sway/*) sway --version ;;
  xfce/*) echo "xfwm4 $(dpkg-query -W -f='${Version}' xfwm4), xfce4-settings $(dpkg-query -W -f='${Version}' xfce4-settings), xfce4-clipman $(dpkg-query -W -f='${Version}' xfce4-clipman)" ;;
  weston/*) weston --version ;;
  esac
  [[ "$1" != */xwayland ]] || echo "Xwayland $(dpkg-query -W -f='${Version}' xwayland)"
}
summary="$tmp/summary"
for row in "${chosen[@]}"; do
  echo "$row: $(version "$row" | paste -sd, -)"
  for run in $(seq "$runs"); do
    start_session "$row"
    deadline=$((SECONDS + session_deadline))
    while kill -0 "$session_pid" 2>/dev/null && [ "$SECONDS" -lt "$deadline" ]; do sleep 0.2; done
    if kill -0 "$session_pid" 2>/dev/null; then
      {
        echo "the $row session still ran after $session_deadline s"
        markhaul_stacks $(pgrep -P "$session_pid" || true) "$session_pid"
        markhaul_log_tail "$log"
      } >&2
      kill -9 "$session_pid" 2>/dev/null || true
    fi
    wait "$session_pid" 2>/dev/null || true
    session_pid=""
    grep -q "^${row%/*}	${row#*/}	" "$results" || {
      echo "the $row session gave no result; its log:" >&2
      markhaul_log_tail "$log" >&2
      printf '%s\t%s\t-\t-\tFAIL: no result\t0\n' "${row%/*}" "${row#*/}" >>"$results"
    }
  done
done

# One line per desktop, session, list and reader: how many runs gave what, the median seconds.
awk -F'\t' -v runs="$runs" '
  { key = $1 FS $2 FS $3 FS $4; if (!(key in seen)) { order[++n] = key; seen[key] = 1 }
    r = $5; outcome[key, r]++; if (!((key, r) in listed)) { listed[key, r] = 1; names[key] = names[key] (names[key] ? "; " : "") r }
    secs[key] = secs[key] " " $6 }
  END {
    printf "%-8s %-9s %-7s %-9s %-7s %s\n", "desktop", "session", "list", "pasted", "seconds", "result"
    for (i = 1; i <= n; i++) {
      key = order[i]; split(key, f, FS)
      m = split(names[key], rs, "; "); text = ""
      for (j = 1; j <= m; j++) text = text (j > 1 ? "; " : "") rs[j] " (" outcome[key, rs[j]] "/" runs ")"
      c = split(substr(secs[key], 2), s, " ")
      for (a = 2; a <= c; a++) for (b = a; b > 1 && s[b - 1] + 0 > s[b] + 0; b--) { t = s[b]; s[b] = s[b - 1]; s[b - 1] = t }
      med = s[int((c + 1) / 2)]
      printf "%-8s %-9s %-7s %-9s %-7s %s\n", f[1], f[2], f[3], f[4], med, text
    }
  }' "$results" | tee "$summary"
! grep -q 'FAIL' "$summary"
