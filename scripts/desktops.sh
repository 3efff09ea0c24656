#!/usr/bin/env bash
set -euo pipefail
usage() {
  cat <<'TEXT'
Runs the real Markhaul inside each Linux desktop's own compositor, in a private headless
session, started as the session's child the way a launcher starts it. After Markhaul has
exited by itself, Wayland programs (wl-paste) and, where X runs, X programs (xclip) must paste
the whole address list. Prints one table.

  scripts/desktops.sh [--runs N] [--bin DIR] [ROW_PATTERN]

  ROW_PATTERN  an extended regular expression on "desktop/session", e.g. 'gnome/xwayland'
  --runs N     runs each session N times (default 1)
  --bin DIR    where Markhaul, its keeper, markhaul-fixture, markhaul-bench-data and
               markhaul-selection-owned are (default: the "default" preset's tree, configured
               and built when missing; in another tree, missing ones are built there)

Each list goes through every session: the sample's (292 bytes), about 5 MiB, and the 1x
benchmark's 200,000 addresses (16.7 MB). Where a reader cannot get the list, the same text
is published from a shell (wl-copy or xclip -i); when that fails the same way, the row shows
a limit of the compositor, not a fault of Markhaul. scripts/markhaul/desktops.py makes the
table. Exits 1 when any row fails.
TEXT
}
self=$(realpath "$0")
repo=$(dirname "$(dirname "$self")")
source "$repo/scripts/lib/stacks.sh"
source "$repo/scripts/lib/wait.sh"
source "$repo/scripts/lib/display.sh"
source "$repo/scripts/lib/exit.sh"
export PYTHONPATH="$repo/scripts${PYTHONPATH:+:$PYTHONPATH}"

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
  "wine/x11 wine wine64 xvfb"
)
common_packages=(python3 wl-clipboard xclip x11-utils xauth libglib2.0-bin gdb)

markhaul_deadline=180 # the 16.7 MB list on a loaded machine
paste_deadline=20
session_deadline=900
# sway refuses to run as root: its session runs as nobody. A user id with no entry in the user
# list will not do: its Xwayland then refuses every X client ("Authorization required").
sway_uid=$(id -u nobody)

# --- inside a session -------------------------------------------------------------------------

# Now, in microseconds.
micros() {
  local now=${EPOCHREALTIME//[!0-9]/}
  echo $((10#$now))
}

# Runs one command, its microseconds in $took.
timed() {
  local t0 status=0
  t0=$(micros)
  "$@" || status=$?
  took=$(($(micros) - t0))
  return $status
}

result() { # SIZE READER RESULT MICROSECONDS
  printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$desktop" "$session" "$1" "$2" "$3" "$4" >>"$MARKHAUL_DESKTOP_RESULTS"
}

wayland_paste() { # OUT
  [ -n "${WAYLAND_DISPLAY:-}" ] &&
    timeout -k 2 15 env -u DISPLAY wl-paste -n -t 'text/plain;charset=utf-8' >"$1" 2>>"$scratch/readers.err"
}
x_paste() { # OUT
  [ -n "${DISPLAY:-}" ] && timeout -k 2 15 xclip -o -selection clipboard -t UTF8_STRING >"$1" 2>>"$scratch/readers.err"
}

pasted_whole() { # READER EXPECTED GOT
  "${1}_paste" "$3" && cmp -s "$2" "$3"
}
# A reader's whole list within the deadline, or why not.
paste_check() { # READER EXPECTED
  local reader=$1 expected=$2 got="$scratch/got"
  : >"$got"
  : >"$scratch/readers.err"
  markhaul_wait_for "$paste_deadline" pasted_whole "$reader" "$expected" "$got"
}

# The same text published from a shell the way Markhaul publishes it for this reader: does the
# reader fail the same way? Where Markhaul's X list reaches Wayland programs through the
# compositor's own bridge (GNOME and weston with Xwayland), that is xclip -i for both readers.
reference_check() { # READER EXPECTED
  local reader=$1 expected=$2 publisher=xclip pid status=1
  [ "$reader" = x ] || bridged || publisher=wl-copy
  if [ $publisher = wl-copy ]; then
    (env -u DISPLAY timeout -k 2 120 wl-copy --foreground -t 'text/plain;charset=utf-8' <"$expected" >/dev/null 2>&1) &
  else
    (timeout -k 2 120 xclip -i -quiet -selection clipboard -t UTF8_STRING -loops 0 <"$expected" >/dev/null 2>&1) &
  fi
  pid=$!
  # The selection this run's Markhaul left would answer until the publisher owns it.
  sleep 1
  if paste_check "$reader" "$expected"; then
    echo "${publisher/xclip/xclip -i}: whole"
    status=0
  else
    echo "${publisher/xclip/xclip -i}: $(wc -c <"$scratch/got") bytes"
  fi
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  return $status
}

# GNOME and weston with Xwayland hand Markhaul's X list to Wayland programs through their bridge.
bridged() {
  case "$desktop/$session" in
  gnome/xwayland | weston/xwayland) return 0 ;;
  *) return 1 ;;
  esac
}

markhaul_ended() { # PID
  case "$(ps -o stat= -p "$1")" in
  "" | Z*) return 0 ;;
  *) return 1 ;;
  esac
}

# One run of Markhaul on the session's list, then each reader's paste.
run_markhaul() {
  local size=$MARKHAUL_DESKTOP_SIZE work expected status pid readers reader t0 ran
  work="$MARKHAUL_DESKTOP_DATA/$size/work"
  rm -f "$work/actuallist.txt" "$work/processed.txt"
  : >"$scratch/markhaul.out"
  (cd "$work" && exec "${markhaul[@]}") >"$scratch/markhaul.out" 2>&1 &
  pid=$!
  t0=$(micros)
  if ! markhaul_wait_for "$markhaul_deadline" markhaul_ended "$pid"; then
    {
      echo "Markhaul still ran after $markhaul_deadline s ($desktop/$session, $size list)"
      markhaul_stacks "$pid"
      markhaul_log_tail "$scratch/markhaul.out" ${MARKHAUL_DESKTOP_LOG:+"$MARKHAUL_DESKTOP_LOG"}
    } >&2
    kill -9 "$pid" 2>/dev/null || true
    result "$size" Markhaul "FAIL: still ran after $markhaul_deadline s" "${markhaul_deadline}000000"
    return
  fi
  status=0
  wait "$pid" || status=$?
  ran=$(($(micros) - t0))
  if [ "$status" -ne 0 ]; then
    result "$size" Markhaul "FAIL: status $status: $(tr '\n' ' ' <"$scratch/markhaul.out" | cut -c1-160)" "$ran"
    return
  fi
  expected="$scratch/expected"
  iconv -f WINDOWS-1252 -t UTF-8 "$work/actuallist.txt" >"$expected"
  # Wine hands Windows text to X programs with LF line ends.
  [ "$desktop" != wine ] || sed -i 's/\r$//' "$expected"
  # X first: a paste that breaks weston's X-to-Wayland bridge ends weston, and Xwayland with it.
  readers=()
  [ -z "${DISPLAY:-}" ] || readers+=(x)
  [ -z "${WAYLAND_DISPLAY:-}" ] || readers+=(wayland)
  [ "$desktop" != xfce ] || manager_took_over "$size"
  for reader in "${readers[@]}"; do
    local name=wl-paste got reference
    [ "$reader" = wayland ] || name=xclip
    if timed paste_check "$reader" "$expected"; then
      result "$size" "$name" whole "$((ran + took))"
    else
      got="$(wc -c <"$scratch/got") bytes$(tail -n 1 "$scratch/readers.err" 2>/dev/null | sed 's/^/ (/; s/$/)/')"
      reference=$(reference_check "$reader" "$expected") || true
      if [[ "$reference" == *whole* ]]; then
        result "$size" "$name" "FAIL: $got of $(wc -c <"$expected"); $reference" "$ran"
      else
        result "$size" "$name" "limit: $got; $reference" "$ran"
      fi
    fi
  done
}

run_inner() {
  desktop=${MARKHAUL_DESKTOP_ROW%/*}
  session=${MARKHAUL_DESKTOP_ROW#*/}
  scratch=$(mktemp -d "${TMPDIR:-/tmp}/markhaul-desktop-run.XXXXXX")
  helper_pids=()
  case "$session" in
  # A Wayland session without Xwayland gives its programs no DISPLAY.
  wayland) unset DISPLAY ;;
  x11) unset WAYLAND_DISPLAY ;;
  esac
  markhaul=("$MARKHAUL_DESKTOP_BIN/Markhaul")
  case "$desktop" in
  gnome) gnome_keyboard ;;
  xfce) xfce_session ;;
  wine) wine_session ;;
  esac
  run_markhaul
  [ -z "${keyboard_pid:-}" ] || kill "$keyboard_pid" 2>/dev/null || true
  ((${#helper_pids[@]} == 0)) || kill "${helper_pids[@]}" 2>/dev/null || true
  rm -rf "$scratch"
  [ "$desktop" != sway ] || swaymsg exit
}

# GNOME: mutter's seat has no keyboard until a remote-desktop session adds one; wl-copy needs it.
gnome_keyboard() {
  # Debian's python3-gi belongs to the system's Python.
  /usr/bin/python3 -m markhaul.gnome_keyboard >"$scratch/keyboard" &
  keyboard_pid=$!
  markhaul_wait_for 20 grep -q 'keyboard ready' "$scratch/keyboard" || echo "no remote-desktop keyboard within 20 s" >&2
}

# Xfce: as xfce4-session starts it: the window manager and the settings daemon first, the
# clipboard manager applet from autostart afterwards. Both daemons claim CLIPBOARD_MANAGER;
# started together, the applet wins now and then, and it only keeps a history.
xfce_session() {
  local helper
  for helper in xfwm4 xfsettingsd; do
    "$helper" >>"$MARKHAUL_DESKTOP_LOG" 2>&1 &
    helper_pids+=($!)
  done
  markhaul_wait_for 20 "$MARKHAUL_DESKTOP_BIN/markhaul-selection-owned" CLIPBOARD_MANAGER ||
    echo "xfsettingsd did not own CLIPBOARD_MANAGER within 20 s" >&2
  xfce4-clipman >>"$MARKHAUL_DESKTOP_LOG" 2>&1 &
  helper_pids+=($!)
}
# After Markhaul has exited, the clipboard manager takes the list over: the keeper then ends.
keeper_ended() {
  [ -z "$(markhaul_processes_with markhaul-clipboard-keeper "XDG_RUNTIME_DIR=$XDG_RUNTIME_DIR")" ]
}
manager_took_over() { # SIZE
  if timed markhaul_wait_for 30 keeper_ended; then
    result "$1" manager "took it over" "$took"
  else
    result "$1" manager "FAIL: the keeper still served after 30 s" "$took"
  fi
}
# Wine: Markhaul.exe on a Wine desktop held for the whole session; native X programs paste.
wine_session() {
  source "$repo/scripts/lib/wine.sh"
  markhaul_wine_session "$MARKHAUL_DESKTOP_WIN/wineprefix" "$MARKHAUL_DESKTOP_WIN/bin/markhaul-hold-desktop.exe"
  markhaul=(wine "$MARKHAUL_DESKTOP_WIN/bin/Markhaul.exe")
}

if [ "${1:-}" = --inner ]; then
  run_inner
  exit 0
fi

# --- the sessions -----------------------------------------------------------------------------

runs=1
bin=""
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
  -h | --help)
    usage
    exit 0
    ;;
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
((${#chosen[@]})) || {
  echo "no row matches '$pattern'" >&2
  exit 2
}
"$repo/scripts/setup.sh" "${packages[@]}"

tools=(Markhaul markhaul-clipboard-keeper markhaul-fixture markhaul-bench-data markhaul-selection-owned)
# Missing programs are built: in the given tree, or in the default preset's, configured first
# (with the packages a build needs) when it is not yet.
build_tools() {
  if [ -n "$bin" ]; then
    cmake --build "$(dirname "$bin")" -j2 --target "${tools[@]}"
    return
  fi
  if [ ! -f "$tree/CMakeCache.txt" ]; then
    "$repo/scripts/setup.sh"
    (cd "$repo" && source scripts/lib/build.sh && markhaul_configure default >/dev/null)
  fi
  python3 -m markhaul.presets build default "${tools[@]}"
}
tree=$(python3 -m markhaul.presets dir default)
for tool in "${tools[@]}"; do
  [ -x "${bin:-$tree/bin}/$tool" ] || {
    build_tools
    break
  }
done
bin=${bin:-$tree/bin}

win=""
if [[ " ${chosen[*]}" == *" wine/"* ]]; then
  win=$(python3 -m markhaul.presets dir windows)
  if [ -f "$win/build.ninja" ]; then
    python3 -m markhaul.presets build windows Markhaul markhaul-hold-desktop
  else
    "$repo/scripts/build-windows.sh"
  fi
fi

tmp=$(mktemp -d "${TMPDIR:-/tmp}/markhaul-desktops.XXXXXX")
chmod 755 "$tmp"
session_pid=""
xvfb_pid=""
cleanup() {
  [ -z "$session_pid" ] || { kill -9 "$session_pid" 2>/dev/null || true; }
  [ -z "$xvfb_pid" ] || { kill "$xvfb_pid" 2>/dev/null || true; }
  rm -rf "$tmp"
}
markhaul_at_exit cleanup

# The three lists' data directories, each with its working directory.
data="$tmp/data"
mkdir -p "$data/sample/work" "$data/5MiB/work"
"$bin/markhaul-fixture" sample "$data/sample/data"
printf '%s\r\n' "$data/sample/data" >"$data/sample/work/Markhaul.ini"
# A group holds at most 65,536 articles.
"$bin/markhaul-fixture" groups "$data/5MiB/data" 36000 alt.binaries.test alt.binaries.test.b
printf '%s\r\n' "$data/5MiB/data" >"$data/5MiB/work/Markhaul.ini"
"$bin/markhaul-bench-data" "$data/16.7MB" 1 >/dev/null

# What a launcher runs: Markhaul's runs and their checks, inside the session.
printf '#!/bin/sh\nexec %q --inner\n' "$self" >"$tmp/inner"
chmod 755 "$tmp/inner"
if [[ " ${chosen[*]}" == *" sway/"* ]]; then
  chown -R "$sway_uid:$(id -g nobody)" "$data"/*/work
fi

results="$tmp/results"
: >"$results"
chmod 666 "$results"

# Starts an Xvfb of its own, its output in the session's log; sets xvfb_pid and xvfb_display.
start_xvfb() {
  markhaul_xvfb_start "$log" || return 1
  xvfb_pid=$markhaul_xvfb_pid
  xvfb_display=$markhaul_xvfb_display
  echo "Xvfb $xvfb_pid on $xvfb_display" >>"$log"
}

# Starts one session in the background, its log in $log; sets session_pid (and xvfb_pid).
start_session() { # ROW SIZE
  local row=$1
  run_dir="$tmp/run-$RANDOM"
  log="$tmp/${row//\//-}.log"
  : >"$log"
  mkdir -m 700 "$run_dir"
  local session_env=(env -u DISPLAY -u WAYLAND_DISPLAY -u XAUTHORITY -u QT_QPA_PLATFORM -u DBUS_SESSION_BUS_ADDRESS
    XDG_RUNTIME_DIR="$run_dir" MARKHAUL_DESKTOP_ROW="$row" MARKHAUL_DESKTOP_BIN="$bin" MARKHAUL_DESKTOP_DATA="$data"
    MARKHAUL_DESKTOP_RESULTS="$results" MARKHAUL_DESKTOP_LOG="$log" MARKHAUL_DESKTOP_SIZE="$2" MARKHAUL_DESKTOP_WIN="$win"
    XDG_SESSION_TYPE=wayland)
  local xwayland=()
  case "$row" in
  gnome/*)
    [ "$row" = gnome/xwayland ] || xwayland=(--no-x11)
    "${session_env[@]}" XDG_CURRENT_DESKTOP=GNOME \
      dbus-run-session -- mutter --headless --wayland "${xwayland[@]}" --virtual-monitor 1024x768 \
      -- "$self" --inner >>"$log" 2>&1 &
    ;;
  kde/*)
    [ "$row" != kde/xwayland ] || xwayland=(--xwayland)
    # Debian's kwin_wayland carries the file capability cap_sys_resource, which a container
    # may not grant ("Operation not permitted"). A copy has none; its name must stay.
    mkdir -p "$tmp/kwin"
    [ -x "$tmp/kwin/kwin_wayland" ] || cp /usr/bin/kwin_wayland "$tmp/kwin/kwin_wayland"
    "${session_env[@]}" XDG_CURRENT_DESKTOP=KDE KWIN_COMPOSE=Q \
      dbus-run-session -- "$tmp/kwin/kwin_wayland" --virtual "${xwayland[@]}" --exit-with-session "$tmp/inner" \
      >>"$log" 2>&1 &
    ;;
  sway/*)
    chown "$sway_uid:$(id -g nobody)" "$run_dir"
    mkdir -p "$tmp/sway-home"
    chown "$sway_uid:$(id -g nobody)" "$tmp/sway-home"
    local xw=disable
    [ "$row" != sway/xwayland ] || xw=enable
    printf 'xwayland %s\nexec %s\n' "$xw" "$tmp/inner" >"$tmp/sway.config"
    "${session_env[@]}" HOME="$tmp/sway-home" XDG_CURRENT_DESKTOP=sway \
      WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
      setpriv --reuid="$sway_uid" --regid="$(id -g nobody)" --clear-groups -- sway -c "$tmp/sway.config" >>"$log" 2>&1 &
    ;;
  xfce/*)
    start_xvfb
    "${session_env[@]}" DISPLAY="$xvfb_display" XDG_SESSION_TYPE=x11 XDG_CURRENT_DESKTOP=XFCE \
      dbus-run-session -- "$self" --inner >>"$log" 2>&1 &
    ;;
  wine/*)
    start_xvfb
    "${session_env[@]}" DISPLAY="$xvfb_display" XDG_SESSION_TYPE=x11 \
      "$self" --inner >>"$log" 2>&1 &
    ;;
  weston/*)
    [ "$row" != weston/xwayland ] || xwayland=(--xwayland)
    start_xvfb
    printf '[autolaunch]\npath=%s\nwatch=true\n' "$tmp/inner" >"$tmp/weston.ini"
    "${session_env[@]}" DISPLAY="$xvfb_display" \
      weston --config="$tmp/weston.ini" --backend=x11-backend.so --idle-time=0 --width=800 --height=600 \
      "${xwayland[@]}" >>"$log" 2>&1 &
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
  wine/*) wine --version ;;
  esac
  [[ "$1" != */xwayland ]] || echo "Xwayland $(dpkg-query -W -f='${Version}' xwayland)"
}
session_rows() { # ROW SIZE: the result rows its sessions gave so far
  grep -c "^${1%/*}	${1#*/}	$2	" "$results" || true
}
inner_left() { markhaul_processes_with 'desktops.sh --inner' "XDG_RUNTIME_DIR=$run_dir"; }
inner_ended() { [ -z "$(inner_left)" ]; }
for row in "${chosen[@]}"; do
  echo "$row: $(version "$row" | paste -sd, -)"
  for _ in $(seq "$runs"); do
    for size in sample 5MiB 16.7MB; do
      # Rows of earlier runs stay in the file: this session must add its own.
      rows_before=$(session_rows "$row" "$size")
      start_session "$row" "$size"
      deadline=$((SECONDS + session_deadline))
      while kill -0 "$session_pid" 2>/dev/null && [ "$SECONDS" -lt "$deadline" ]; do sleep 0.2; done
      timed_out=0
      if kill -0 "$session_pid" 2>/dev/null; then
        {
          echo "the $row session ($size list) still ran after $session_deadline s"
          mapfile -t children < <(pgrep -P "$session_pid" || true)
          markhaul_stacks "${children[@]}" "$session_pid"
          markhaul_log_tail "$log"
        } >&2
        kill -9 "$session_pid" 2>/dev/null || true
        timed_out=1
      fi
      session_status=0
      wait "$session_pid" 2>/dev/null || session_status=$?
      session_pid=""
      # A compositor that crashed leaves the run's checks behind; they end by their own deadlines.
      if ! markhaul_wait_for 300 inner_ended; then
        mapfile -t left < <(inner_left)
        ((${#left[@]} == 0)) || kill -9 "${left[@]}" 2>/dev/null || true
      fi
      if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
        xvfb_pid=""
      fi
      failed=""
      if ((timed_out)); then
        failed="the session still ran after $session_deadline s"
      elif [ "$session_status" -ge 128 ]; then
        # A compositor that crashed under a paste: the rows it gave stay beside this one.
        failed="ended by signal $((session_status - 128))"
      elif [ "$(session_rows "$row" "$size")" -eq "$rows_before" ]; then
        failed="no result (the session ended with status $session_status)"
      fi
      if [ -n "$failed" ]; then
        printf '%s\t%s\t%s\tcompositor\tFAIL: %s\t0\n' "${row%/*}" "${row#*/}" "$size" "$failed" >>"$results"
        echo "the $row session ($size list): $failed; its log:" >&2
        markhaul_log_tail "$log" >&2
      fi
    done
  done
done

python3 -m markhaul.desktops table "$results" --runs "$runs"
