#!/usr/bin/env bash
set -euo pipefail
usage() {
  cat <<'TEXT'
Installs the Debian packages that are missing, with apt-get (through sudo when not root),
waiting up to ten minutes for dpkg's lock when another install holds it.

  scripts/setup.sh [PACKAGE...]

Without names: every package Markhaul needs to build, test, benchmark and run its demo.
TEXT
}
source "$(dirname "$0")/lib/args.sh"
markhaul_args ... -- "$@"

packages=("${args[@]}")
((${#packages[@]})) || packages=(
  g++ cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev libx11-dev libwayland-dev
  xvfb xauth xclip xdotool x11-utils imagemagick
  wl-clipboard qt6-wayland weston xwayland
  clang libclang-rt-14-dev clang-format-14
  strace time
  wget curl aria2 python3
  gdb
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "Installing: ${missing[*]}"
  # Another install under way (a second script, a second clone) holds dpkg's lock: wait for it.
  lock=(-o DPkg::Lock::Timeout=600)
  $sudo apt-get "${lock[@]}" update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get "${lock[@]}" install -y -qq --no-install-recommends "${missing[@]}"
fi
