# Sourced: a Wine session for the Windows build's programs, ended when the calling shell exits.
# An X display (a private Xvfb when there is none), the private prefix build-win/wineprefix,
# one persistent server, no window manager waits, and the desktop held for the whole session.
source scripts/xvfb.sh
# A prefix of our own, never ~/.wine; no Mono or Gecko, which our programs never need.
export WINEPREFIX="$PWD/build-win/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$WINEPREFIX"
# One server for the whole session: each program would otherwise pay seconds of Wine start-up.
# It and the services it starts must not hold our output open, or whoever reads it never ends.
wineserver -p </dev/null >/dev/null 2>&1 || true
MARKHAUL_WINE_DESKTOP=""
markhaul_wine_end() {
  [ -z "$MARKHAUL_WINE_DESKTOP" ] || exec {MARKHAUL_WINE_DESKTOP}>&-
  wineserver -k 2>/dev/null || true
  [ -z "${MARKHAUL_XVFB_PID:-}" ] || kill "$MARKHAUL_XVFB_PID" 2>/dev/null || true
}
trap markhaul_wine_end EXIT
# A new prefix is made, an existing one started; either way Wine's services start here, away
# from our output: started by a test, they would hold CTest's pipe open until its timeout.
boot=(-i)
[ -f "$WINEPREFIX/system.reg" ] && boot=()
wineboot "${boot[@]}" </dev/null >/dev/null 2>&1
# Without a window manager every window close would wait 2 s for one.
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f </dev/null >/dev/null 2>&1
# Holds the desktop, so that each window program does not start and end it (a desktop that a
# test starts would keep CTest's pipe open), and the X side of the clipboard lives on between
# programs. Ends with its input.
exec {MARKHAUL_WINE_DESKTOP}> >(wine build-win/bin/markhaul-hold-desktop.exe >/dev/null 2>&1)
