# shellcheck shell=bash
# Sourced: exit handlers that add up instead of replacing each other.
#
#   markhaul_at_exit COMMAND [ARG...]   runs COMMAND when the shell exits, before every handler
#                                       added earlier; its arguments are taken as they are now
#
# A helper's own `trap ... EXIT` would replace its caller's, and the caller's its helper's.
[ -z "${markhaul_exit_loaded:-}" ] || return 0
markhaul_exit_loaded=1
markhaul_exit_handlers=()
markhaul_at_exit() {
  markhaul_exit_handlers+=("$(printf '%q ' "$@")")
  trap markhaul_run_exit_handlers EXIT
}
markhaul_run_exit_handlers() {
  local i
  for ((i = ${#markhaul_exit_handlers[@]} - 1; i >= 0; i--)); do
    eval "${markhaul_exit_handlers[i]}" || true
  done
  markhaul_exit_handlers=()
}
