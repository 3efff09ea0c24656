# shellcheck shell=bash
# Sourced: what a test prints about a process that did not end in time.
#
#   markhaul_stacks PID...      every thread's backtrace (gdb in batch mode, a minute at most)
#   markhaul_state PID...       state, what it waits in, and its command line
#   markhaul_log_tail FILE...   the last lines of each log
#   markhaul_processes_with PATTERN VAR=VALUE
#                               processes whose command line matches PATTERN and whose
#                               environment holds VAR=VALUE (a session's or a prefix's own)
markhaul_processes_with() {
  local pid
  for pid in $(pgrep -f "$1" || true); do
    tr '\0' '\n' 2>/dev/null <"/proc/$pid/environ" | grep -qxF "$2" && echo "$pid"
  done
  return 0
}
markhaul_stacks() {
  local pid
  for pid in "$@"; do
    kill -0 "$pid" 2>/dev/null || {
      echo "--- process $pid has ended"
      continue
    }
    echo "--- threads of $(ps -o pid=,args= -p "$pid" | cut -c1-200)"
    if command -v gdb >/dev/null; then
      timeout 60 gdb -p "$pid" -batch -nx -ex 'thread apply all bt' </dev/null 2>&1 |
        grep -vE '^(\[New LWP|\[Thread debugging|Using host libthread_db|warning: (Could not load|Unable to find))' || true
    else
      echo "(gdb is not installed: scripts/setup.sh gdb)"
    fi
  done
}
markhaul_state() {
  local pid
  for pid in "$@"; do
    ps -o pid=,ppid=,stat=,wchan:24=,etime=,args= -p "$pid" 2>/dev/null | cut -c1-240
  done
}
markhaul_log_tail() {
  local file
  for file in "$@"; do
    [ -s "$file" ] || continue
    echo "--- end of $file"
    tail -n 30 "$file"
  done
}
