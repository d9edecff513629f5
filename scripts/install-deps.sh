#!/usr/bin/env bash
# Installs every Debian package the builds and tests need (missing ones only).
set -euo pipefail
PKGS="cmake ninja-build g++ libgtest-dev googletest libbenchmark-dev libsdl2-dev cc65 \
g++-mingw-w64-x86-64-posix wine64 xvfb xdotool imagemagick clang libclang-rt-14-dev"
missing=""
for p in $PKGS; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ] || [ "${CI:-}" = "true" ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q $PKGS
fi
