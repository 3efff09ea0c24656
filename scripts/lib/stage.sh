# shellcheck shell=bash
# Sourced: the stages of a long script, each timed.
#
#   markhaul_stage NAME COMMAND...   prints "== NAME", runs COMMAND and notes how long it took
#   markhaul_stage_times             each stage's time, then the script's total
markhaul_stages=()
markhaul_stage() {
  local name=$1 started=$SECONDS
  shift
  echo "== $name"
  "$@"
  markhaul_stages+=("$(printf '%5d s  %s' $((SECONDS - started)) "$name")")
}
markhaul_stage_times() {
  echo "== time per stage"
  printf '%s\n' "${markhaul_stages[@]}"
  echo "total $SECONDS s"
}
