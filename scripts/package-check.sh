#!/usr/bin/env bash
# Builds the Debian package from build/, installs it on this machine with apt-get, runs the
# installed program from /usr/bin (--version, one call, browser mode answering its index page
# and one API call, the window under Xvfb), then removes the package again, also when a step
# fails.
# It changes the system, so it needs root (or sudo); CI runs it after scripts/test.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
sudo_cmd=""
[ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
export DEBIAN_FRONTEND=noninteractive

if dpkg-query -W -f='${Status}' quillet 2>/dev/null | grep -q "ok installed"; then
  echo "package-check: quillet is installed on this machine already; not replacing it" >&2
  exit 1
fi

work=$(mktemp -d)
chmod 755 "$work"  # apt reads the package as its own unprivileged user
server="" window="" xvfb=""
cleanup() {
  for pid in $window $server $xvfb; do kill "$pid" 2>/dev/null || true; done
  if dpkg-query -W -f='${Status}' quillet 2>/dev/null | grep -q "ok installed"; then
    $sudo_cmd apt-get remove -y -q quillet >/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT
step() { echo "package-check: $*"; }

step "building the package"
cpack --config build/CPackConfig.cmake -G DEB -B "$work" >"$work/cpack.log" 2>&1 || {
  cat "$work/cpack.log"; exit 1; }
version=$(build/quillet --version | sed 's/^Quillet //')
deb="quillet_${version}_$(dpkg --print-architecture).deb"
[ -f "$work/$deb" ] || { echo "CPack did not write $deb" >&2; ls "$work" >&2; exit 1; }

step "installing $deb"
(cd "$work" && $sudo_cmd apt-get install -y -q --no-install-recommends "./$deb")
[ "$(command -v quillet)" = /usr/bin/quillet ] || { echo "quillet is not /usr/bin/quillet" >&2; exit 1; }

# A throwaway data folder, so the check touches no one's data.
export APPDATA="$work/data" XDG_CONFIG_HOME="$work/config"
fail() { echo "package-check: FAILED: $*" >&2; exit 1; }

step "quillet --version"
[ "$(/usr/bin/quillet --version)" = "Quillet $version" ] || fail "--version printed the wrong text"

step "quillet call get_version"
[ "$(/usr/bin/quillet call get_version)" = "\"$version\"" ] || fail "get_version answered the wrong value"

step "start at login names /usr/bin/quillet"
/usr/bin/quillet call update_settings '{"auto_start": true}' >/dev/null
grep -qx 'Exec="/usr/bin/quillet"' "$XDG_CONFIG_HOME/autostart/Quillet.desktop" || fail "the autostart entry names another program"
/usr/bin/quillet call update_settings '{"auto_start": false}' >/dev/null

step "quillet serve --port 0"
/usr/bin/quillet serve --port 0 >"$work/serve.out" 2>&1 &
server=$!
address=""
for _ in $(seq 1 120); do
  address=$(grep -o 'http://127\.0\.0\.1:[0-9]*/index\.html#token=[A-Za-z0-9_-]*' "$work/serve.out" || true)
  [ -n "$address" ] && break
  kill -0 "$server" 2>/dev/null || break
  sleep 0.5
done
[ -n "$address" ] || { cat "$work/serve.out" >&2; fail "serve printed no address"; }
page=${address%%#*}
origin=${page%/index.html}
token=${address##*#token=}

curl -fsS "$page" -o "$work/index.html" || fail "the index page did not load"
cmp -s "$work/index.html" /usr/share/quillet/ui/index.html || fail "the index page is not the installed one"
answer=$(curl -fsS -X POST -H "X-Quillet-Token: $token" -H 'Content-Type: application/json' \
  --data '[]' "$origin/api/get_version") || fail "the API call failed"
[ "$answer" = "\"$version\"" ] || fail "the API call answered $answer"
kill "$server"
wait "$server" 2>/dev/null || true
server=""

step "the window under Xvfb"
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb=$!
exec 3>&-
for _ in $(seq 1 60); do [ -s "$work/display" ] && break; sleep 0.5; done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(head -n1 "$work/display")"
/usr/bin/quillet >"$work/window.out" 2>&1 &
window=$!
shown=""
for _ in $(seq 1 120); do
  if xwininfo -root -tree 2>/dev/null | grep -q '"Quillet  v'"$version"'"'; then shown=yes; break; fi
  kill -0 "$window" 2>/dev/null || break
  sleep 0.5
done
[ -n "$shown" ] || { cat "$work/window.out" >&2; fail "the installed program opened no window"; }
kill "$window"
wait "$window" 2>/dev/null || true
kill "$xvfb"
window="" xvfb=""
unset DISPLAY

step "removing the package"
$sudo_cmd apt-get remove -y -q quillet >/dev/null
[ ! -e /usr/bin/quillet ] || fail "/usr/bin/quillet is still there after removal"
step "all steps passed"
