#!/usr/bin/env bash
set -euo pipefail
usage() {
  cat <<'TEXT'
Runs each test that starts a server or a second process many times in a row, first on the idle
machine, then while two busy loops load both cores, and prints runs and failures per test.
For people chasing a rare hang, not for CI (a round takes the better part of an hour).

  scripts/soak.sh [-n RUNS] [--bin DIR] [--only-idle | --only-loaded] [TEST...]

  -n RUNS      runs of each test in each round (default 30)
  --bin DIR    the build's bin directory (default build/bin); another build's Markhaul can be
               soaked with this checkout's tests
  TEST         some of: wayland-only wayland wayland-terminal xwayland x11-run keeper
               silent-display wine wine-exe desktops (default: all but wine-exe and desktops)

`wine` runs the Windows window tests (Markhaul.exe, its file holder and the clipboard under
Wine) from build-win, which scripts/build-windows.sh makes; one Wine session serves all runs.
`wine-exe` runs Markhaul.exe alone ten times a run, on three groups with one article marked.
`desktops` runs the desktop sessions that CI does not (scripts/desktops.sh) once a run.

A failed run's output is kept in the log directory it names at the end.
TEXT
}
cd "$(dirname "$0")/.."

runs=30
bin=build/bin
rounds=(idle loaded)
tests=()
while (($#)); do
  case "$1" in
  -n) runs=$2; shift 2 ;;
  --bin) bin=$2; shift 2 ;;
  --only-idle) rounds=(idle); shift ;;
  --only-loaded) rounds=(loaded); shift ;;
  -h | --help) usage; exit 0 ;;
  *) tests+=("$1"); shift ;;
  esac
done
((${#tests[@]})) || tests=(wayland-only wayland wayland-terminal xwayland x11-run keeper silent-display wine)
bin=$(realpath "$bin")

scripts/setup.sh gdb
# The X tests share one private Xvfb (the Wine session's, when Wine is soaked); each Wayland
# test starts its own Xvfb and weston.
if [[ " ${tests[*]} " == *" wine "* || " ${tests[*]} " == *" wine-exe "* ]]; then
  [ -x build-win/bin/markhaul_window_tests.exe ] || {
    echo "no build-win/bin/markhaul_window_tests.exe: run scripts/build-windows.sh first" >&2
    exit 2
  }
  source scripts/lib/wine.sh
  markhaul_wine_session "$PWD/build-win/wineprefix" build-win/bin/markhaul-hold-desktop.exe
else
  source scripts/lib/display.sh
  markhaul_display_start
fi
logs=$(mktemp -d "${TMPDIR:-/tmp}/markhaul-soak.XXXXXX")

busy=()
stop_load() {
  local pid
  for pid in "${busy[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${busy[@]}"; do wait "$pid" 2>/dev/null || true; done
  busy=()
}
markhaul_at_exit stop_load
start_load() {
  local _
  for _ in 1 2; do
    sh -c 'while :; do :; done' &
    busy+=($!)
  done
}

# One run of a test; its own deadline is inside (the script's, gtest's callers'), and timeout
# stops whatever outlives them.
run_once() {
  case "$1" in
  wayland-only | wayland | wayland-terminal | xwayland)
    timeout -k 10 180 tests/wayland/compositor-clipboard.sh "$bin" "$1" ;;
  x11-run) timeout -k 10 300 "$bin/markhaul_app_x11_tests" ;;
  keeper) timeout -k 10 600 "$bin/markhaul_clipboard_tests" ;;
  silent-display) timeout -k 10 120 "$bin/markhaul_app_process_tests" --gtest_filter='Servers/SilentDisplay.*' ;;
  # wine-run.sh prints the Wine processes' state and stacks at its own deadline.
  wine) (cd build-win/tests/win32app &&
    MARKHAUL_WINE_DEADLINE=300 timeout -k 10 330 ../../../scripts/wine-run.sh ../../bin/markhaul_window_tests.exe) ;;
  wine-exe) (cd build-win/tests/win32app &&
    MARKHAUL_WINE_DEADLINE=300 timeout -k 10 330 ../../../scripts/wine-run.sh ../../bin/markhaul_window_tests.exe \
      --gtest_filter='Table/Lifecycle.*/ThreeGroupsOneMarked' --gtest_repeat=10) ;;
  desktops) timeout -k 10 3600 scripts/desktops.sh --bin "$bin" 'gnome/wayland|kde|sway|xfce|wine|weston/wayland' ;;
  *) echo "unknown test '$1'" >&2; return 2 ;;
  esac
}

table=()
for round in "${rounds[@]}"; do
  [ "$round" = idle ] || start_load
  echo "round '$round': load average $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
  for test in "${tests[@]}"; do
    failed=0
    started=$SECONDS
    for i in $(seq "$runs"); do
      log="$logs/$test-$round-$i.log"
      if run_once "$test" >"$log" 2>&1; then
        rm -f "$log"
      else
        failed=$((failed + 1))
        echo "$test ($round) run $i failed: $(grep -m 1 -E '^(FAIL|TIMEOUT|\[  FAILED|\[ timeout)' "$log" || tail -n 1 "$log")"
      fi
    done
    table+=("$(printf '%-16s %-7s %5d %8d %9d' "$test" "$round" "$runs" "$failed" $((SECONDS - started)))")
    echo "${table[-1]}"
  done
  stop_load
done

echo
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
printf '%-16s %-7s %5s %8s %9s\n' test load runs failures seconds
printf '%s\n' "${table[@]}"
echo "logs of failed runs: $logs"
