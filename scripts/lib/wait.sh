# Sourced: waiting with a deadline.

# Runs COMMAND until it succeeds; returns 1 once SECONDS have passed without success.
markhaul_wait_for() { # SECONDS COMMAND...
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.05
  done
}
