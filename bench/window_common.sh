# Sourced by the window benchmarks (bench/window_startup.sh, window_ready.sh, window_views.sh):
# a private Xvfb, the per-user folders inside $work, and the environment of a window run.
# Needs $work (a temporary folder the caller removes); sets $display and the array $desktop_env,
# and stops the Xvfb on exit after the caller's own clean-up (window_cleanup).
xvfb_pid=""
window_cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap window_cleanup EXIT
exec 3> >(cat > "$work/display")
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp -noreset 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
display=":$(head -n1 "$work/display")"
mkdir -p "$work/xdg/data" "$work/xdg/cache" "$work/xdg/runtime"
chmod 700 "$work/xdg/runtime"
# Every update host goes to a closed loopback port, so the check the shell makes after it is
# ready answers "offline" at once instead of reaching the network.
offline_updates=$(for h in www.quillet.app quillet.app downloads.quillet.app github.com api.github.com \
  objects.githubusercontent.com github-releases.githubusercontent.com; do printf '%s:443:127.0.0.1:9,' "$h"; done)
desktop_env=(DISPLAY="$display" WAYLAND_DISPLAY= GDK_BACKEND=x11 NO_AT_BRIDGE=1 XDG_DATA_HOME="$work/xdg/data"
  XDG_CACHE_HOME="$work/xdg/cache" XDG_RUNTIME_DIR="$work/xdg/runtime" QUILLET_UPDATE_RESOLVE="${offline_updates%,}")

# bench_pages UI DIR: a copy of the pages in UI with the benchmarks' probe added as DIR/bench.html
# (index.html with bench/pages/window_probe.mjs loaded after the shell) and its modules in
# DIR/js/bench.
bench_pages() {
  local bench_js
  bench_js="$(dirname "${BASH_SOURCE[0]}")/pages"
  cp -r "$1" "$2"
  mkdir -p "$2/js/bench"
  cp "$bench_js/window_probe.mjs" "$bench_js/switch.mjs" "$2/js/bench/"
  sed 's|<script type="module" src="js/app.js"></script>|&\n  <script type="module" src="js/bench/window_probe.mjs"></script>|' \
    "$2/index.html" > "$2/bench.html"
  grep -q window_probe "$2/bench.html" || { echo "bench.html: the shell's script tag was not found" >&2; exit 1; }
}
