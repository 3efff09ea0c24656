# shellcheck shell=bash
# Sourced: a Wine session for the Windows build's programs.
#
#   markhaul_wine_session PREFIX HOLDER
#       an X display (a private Xvfb when there is none), the private prefix PREFIX, one
#       persistent server, no window manager waits, and the desktop held for the whole session
#       by the program HOLDER (markhaul-hold-desktop.exe); all of it ends when the shell exits.
#       Every `wine` the session starts, from the shell, CTest or Python, runs without address
#       randomization (markhaul_wine_fixed_layout). Returns 1 when the display or the prefix
#       cannot be started.
[ -z "${markhaul_wine_loaded:-}" ] || return 0
markhaul_wine_loaded=1
source "$(dirname "${BASH_SOURCE[0]}")/display.sh"

markhaul_wine_desktop=""
markhaul_wine_session() {
  markhaul_display_start || return 1
  markhaul_wine_fixed_layout
  # A prefix of our own, never ~/.wine; no Mono or Gecko, which our programs never need.
  export WINEPREFIX="$1" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  mkdir -p "$WINEPREFIX"
  # One server for the whole session: each program would otherwise pay seconds of Wine start-up.
  # It and the services it starts must not hold our output open, or whoever reads it never ends.
  wineserver -p </dev/null >/dev/null 2>&1 || true
  markhaul_at_exit markhaul_wine_end
  # The session's first program boots the prefix (making it when new) and waits for the boot:
  # here, so that Wine's services start away from our output (started by a test, they would hold
  # CTest's pipe open until its timeout). Not -i: that boots once more over the first boot, and a
  # second services.exe is still starting its drivers when the tests begin.
  wine wineboot </dev/null >/dev/null 2>&1 || {
    echo "wineboot failed in $WINEPREFIX" >&2
    return 1
  }
  # Without a window manager every window close would wait 2 s for one.
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f </dev/null >/dev/null 2>&1
  # Holds the desktop, so that each window program does not start and end it (a desktop that a
  # test starts would keep CTest's pipe open), and the X side of the clipboard lives on between
  # programs. Ends with its input.
  exec {markhaul_wine_desktop}> >(wine "$2" >/dev/null 2>&1)
}
# Debian's Wine 8.0 has no preloader, and the kernel places the C heap of its loader (a program
# fixed at 0x7d000000) anywhere in the 1 GiB above it. About one start in 3,000 the heap covers
# 0x7ffe0000, the page every Windows process keeps its shared user data at; the loader then ends
# before the program runs ("failed to map the shared user data", CreateProcess error 1359).
# Without randomization the heap starts right after the loader, 47 MiB below that page.
# Personalities are inherited, so a `wine` first in PATH that sets it covers every Wine program.
markhaul_wine_fixed_layout() {
  local real machine shim
  real=$(command -v wine) || return 0
  machine=$(uname -m)
  if ! setarch "$machine" --addr-no-randomize true 2>/dev/null; then
    echo "warning: this system refuses to turn address randomization off; about one Wine" \
      "start in 3,000 will fail with error 1359" >&2
    return 0
  fi
  shim=$(mktemp -d "${TMPDIR:-/tmp}/markhaul-wine-bin.XXXXXX")
  markhaul_at_exit rm -rf "$shim"
  printf '#!/bin/sh\nexec setarch %s --addr-no-randomize %s "$@"\n' "$machine" "$real" >"$shim/wine"
  chmod +x "$shim/wine"
  export PATH="$shim:$PATH"
}
markhaul_wine_end() {
  [ -z "$markhaul_wine_desktop" ] || exec {markhaul_wine_desktop}>&-
  markhaul_wine_desktop=""
  wineserver -k 2>/dev/null || true
}
