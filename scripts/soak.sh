#!/usr/bin/env bash
set -euo pipefail
usage() {
  cat <<'TEXT'
Runs each test that starts a server or a second process many times in a row, first on the idle
machine, then while two busy loops load both cores, and prints runs and failures per test.
For people chasing a rare hang, not for CI (a round takes the better part of an hour).

  scripts/soak.sh [-n RUNS] [--only-idle | --only-loaded] [TEST...]

  -n RUNS      runs of each test in each round (default 30)
  TEST         some of: wayland-only wayland wayland-terminal xwayland x11-run keeper
               silent-display wine wine-exe desktops (default: all but wine-exe and desktops)

Each test but wine-exe and desktops is a selection of CTest's tests, run one at a time with
ctest --repeat until-fail:RUNS from the tree of the preset "default" (which must be built) or,
for `wine`, "windows" (scripts/build-windows.sh builds it): a failing test stops at its first
failure, and the failures column counts the tests that failed.
`wine` runs the Windows window tests (Markhaul.exe, its file holder and the clipboard under
Wine); one Wine session serves all runs.
`wine-exe` runs Markhaul.exe alone ten times a run, on three groups with one article marked.
`desktops` runs the desktop sessions that CI does not (scripts/desktops.sh) once a run.

A failed run's output is kept in the log directory it names at the end.
TEXT
}
cd "$(dirname "$0")/.."
source scripts/lib/args.sh
markhaul_args -n= --only-idle --only-loaded ... -- "$@"
source scripts/lib/build.sh
runs=${opt_n:-30}
rounds=(idle loaded)
[ "${opt_only_idle:-0}" = 0 ] || rounds=(idle)
[ "${opt_only_loaded:-0}" = 0 ] || rounds=(loaded)
tests=("${args[@]}")
((${#tests[@]})) || tests=(wayland-only wayland wayland-terminal xwayland x11-run keeper silent-display wine)
win=$(markhaul_tree windows)

scripts/setup.sh gdb
# The X tests share one private Xvfb (the Wine session's, when Wine is soaked); each Wayland
# test starts its own Xvfb and weston.
if [[ " ${tests[*]} " == *" wine "* || " ${tests[*]} " == *" wine-exe "* ]]; then
  [ -x "$win/bin/markhaul_window_tests.exe" ] || {
    echo "no $win/bin/markhaul_window_tests.exe: run scripts/build-windows.sh first" >&2
    exit 2
  }
  source scripts/lib/wine.sh
  markhaul_wine_session "$win/wineprefix" "$win/bin/markhaul-hold-desktop.exe"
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

# The CTest tests of one soak test: the test preset, then the options that choose them.
selection() {
  case "$1" in
  wayland-only | wayland | wayland-terminal | xwayland) chosen=(default -R "^wayland_clipboard\\.$1\$") ;;
  x11-run) chosen=(default -R '^X11Run\.') ;;
  keeper) chosen=(display -E '^X11Run\.') ;;
  silent-display) chosen=(default -R '^Servers/SilentDisplay\.') ;;
  wine) chosen=(windows -L '^display$') ;;
  *) return 1 ;;
  esac
}

# One run of a test that CTest does not repeat; its own deadline is inside (the script's,
# gtest's callers'), and timeout stops whatever outlives them.
run_once() {
  case "$1" in
  # wine-run.sh prints the Wine processes' state and stacks at its own deadline.
  wine-exe) (cd "$win/tests/win32app" &&
    MARKHAUL_WINE_DEADLINE=300 timeout -k 10 330 "$OLDPWD/scripts/wine-run.sh" "$win/bin/markhaul_window_tests.exe" \
      --gtest_filter='Table/Lifecycle.*/ThreeGroupsOneMarked' --gtest_repeat=10) ;;
  desktops) timeout -k 10 3600 scripts/desktops.sh 'gnome/wayland|kde|sway|xfce|wine|weston/wayland' ;;
  *) echo "unknown test '$1'" >&2 && return 2 ;;
  esac
}

table=()
for round in "${rounds[@]}"; do
  [ "$round" = idle ] || start_load
  echo "round '$round': load average $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
  for test in "${tests[@]}"; do
    failed=0
    started=$SECONDS
    log="$logs/$test-$round.log"
    if selection "$test"; then
      if ctest --preset "${chosen[0]}" "${chosen[@]:1}" -j1 --repeat until-fail:"$runs" >"$log" 2>&1; then
        rm -f "$log"
      else
        failed=$(sed -n '/tests FAILED:/,$p' "$log" | grep -cE '^[[:space:]]+[0-9]+ - ' || true)
        echo "$test ($round): $(sed -n '/tests FAILED:/,$p' "$log" | grep -E '^[[:space:]]+[0-9]+ - ' | paste -sd' ')"
      fi
    else
      for i in $(seq "$runs"); do
        if run_once "$test" >"$log.$i" 2>&1; then
          rm -f "$log.$i"
        else
          failed=$((failed + 1))
          echo "$test ($round) run $i failed: $(grep -m 1 -E '^(FAIL|TIMEOUT|\[  FAILED|\[ timeout)' "$log.$i" || tail -n 1 "$log.$i")"
        fi
      done
    fi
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
