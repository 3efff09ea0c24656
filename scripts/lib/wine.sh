# shellcheck shell=bash
# Sourced: a Wine session for the Windows build's programs.
#
#   markhaul_wine_session PREFIX HOLDER
#       an X display (a private Xvfb when there is none), the private prefix PREFIX, one
#       persistent server, no window manager waits, and the desktop held for the whole session
#       by the program HOLDER (markhaul-hold-desktop.exe); all of it ends when the shell exits.
#       Returns 1 when the display or the prefix cannot be started.
[ -z "${markhaul_wine_loaded:-}" ] || return 0
markhaul_wine_loaded=1
source "$(dirname "${BASH_SOURCE[0]}")/display.sh"

markhaul_wine_desktop=""
markhaul_wine_session() {
  markhaul_display_start || return 1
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
  wineboot </dev/null >/dev/null 2>&1 || {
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
markhaul_wine_end() {
  [ -z "$markhaul_wine_desktop" ] || exec {markhaul_wine_desktop}>&-
  markhaul_wine_desktop=""
  wineserver -k 2>/dev/null || true
}
