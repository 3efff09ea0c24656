# shellcheck shell=bash
# Sourced: exit handlers that add up instead of replacing each other.
#
#   markhaul_at_exit COMMAND [ARG...]   runs COMMAND when the shell exits, before every handler
#                                       added earlier; its arguments are taken as they are now
#
# A helper's own `trap ... EXIT` would replace its caller's, and the caller's its helper's.
[ -z "${markhaul_exit_loaded:-}" ] || return 0
markhaul_exit_loaded=1
# Each handler's words, one handler after another, and how many words each has.
markhaul_exit_words=()
markhaul_exit_sizes=()
markhaul_at_exit() {
  markhaul_exit_words+=("$@")
  markhaul_exit_sizes+=("$#")
  trap markhaul_run_exit_handlers EXIT
}
markhaul_run_exit_handlers() {
  local i end=${#markhaul_exit_words[@]}
  for ((i = ${#markhaul_exit_sizes[@]} - 1; i >= 0; i--)); do
    end=$((end - markhaul_exit_sizes[i]))
    "${markhaul_exit_words[@]:end:markhaul_exit_sizes[i]}" || true
  done
  markhaul_exit_words=()
  markhaul_exit_sizes=()
}
