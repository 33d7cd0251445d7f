#!/usr/bin/env bash
# Installs the Debian 12 packages Quillet needs to build, run and test (librsvg2-bin renders the
# icon's bitmap sizes at build time).
# Usage: scripts/install-deps.sh [--test]   (--test adds the packages the test suite needs)
set -euo pipefail
build_pkgs=(build-essential cmake ninja-build pkg-config libsqlite3-dev nlohmann-json3-dev
  libcurl4-openssl-dev libssl-dev libgtk-3-dev libwebkit2gtk-4.1-dev
  libcli11-dev libgtest-dev libgmock-dev libbenchmark-dev libical-dev librsvg2-bin
  libmicrohttpd-dev libsecret-1-dev libxml2-dev libdlib-dev)
# Test tools: Xvfb for the window, Chromium for the pages, a private D-Bus session for the
# notification tests, OpenSSL for the test certificate authority, clang for the fuzzers and the
# sanitizer build, the checkers of the desktop entry, the metadata and the package, curl for
# the check of the installed package, the sqlite3 shell that the benchmarks compare with and
# read their study files by, valgrind whose instruction counts the slot-search benchmark reads,
# a colour emoji font so that the sport icons show in the page screenshots, and a CalDAV server
# (with htpasswd for its users) and a Secret Service for the calendar-sync tests.
test_pkgs=(xvfb xauth x11-utils xdotool faketime chromium imagemagick dbus-daemon openssl python3
  clang libclang-rt-14-dev clang-tidy desktop-file-utils appstream lintian curl sqlite3 valgrind
  fonts-noto-color-emoji radicale apache2-utils gnome-keyring libsecret-tools)
pkgs=("${build_pkgs[@]}")
if [ "${1:-}" = "--test" ]; then
  pkgs+=("${test_pkgs[@]}")
  # The page tests run Playwright on Node.js; a machine that already has node and npm keeps them.
  command -v node >/dev/null 2>&1 || pkgs+=(nodejs)
  command -v npm >/dev/null 2>&1 || pkgs+=(npm)
fi
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo_cmd apt-get update -q
  $sudo_cmd apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
