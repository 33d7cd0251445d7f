#!/usr/bin/env bash
# The layers of src/ as their #include lines show them. Each rule names the files it covers
# (paths under src/, as a shell pattern) and the includes they may use (an extended regular
# expression on the quoted path); a quoted include of anything else is a violation.
# <...> includes (the system's and the libraries') are not layers and are not checked.
#
#   common/            the shared helpers: nothing but common/
#   platform/          the OS layer: common/ and platform/, nothing above it
#   backend/api/       the API object: common/, platform/ and backend/, no app/ or services/
#   backend/*/         the modules under it: common/, platform/ and the backend modules below the
#                      API (listed in BELOW_API), never backend/api/: a module reaches the API only
#                      through an ApiCall it is handed, so no folder of backend/ imports the API
#                      that imports it
#   services/          quillet-services.so: common/, the port, its own files
#   services/calendar/ quillet-calendar.so: common/, the port, its own files
#   app/server/        the page server (in quillet-services.so): common/, the port, services/services.h, its own files
#   app/gui/           quillet-window.so: common/, the window port, its own files
#   app/*.cpp, .h      the program: anything but the modules' own files
#
# Usage: scripts/check-layers.sh [source-root]   (default: the src/ folder beside this script)
# Prints every violation as file:line: include, and exits 1 when there is one.
set -euo pipefail
src="${1:-$(cd "$(dirname "$0")/.." && pwd)/src}"
cd "$src"

PORT='platform/services_port\.h'
WINDOW_PORT='app/window_port\.h'
BELOW_API='autostart|calendar_sync|database|memory|optimizer|reminder|scheduler|updater|version'
rules=(
  "common/*|^common/"
  "platform/*|^(common|platform)/"
  "backend/api/*|^(common|platform|backend)/"
  "backend/*|^(common|platform)/|^backend/(${BELOW_API})/"
  "services/calendar/*|^common/|^${PORT}$|^services/calendar/[^/]+\.h$"
  "services/*|^common/|^${PORT}$|^services/[^/]+\.h$"
  "app/server/*|^common/|^${PORT}$|^services/services\.h$|^app/server/"
  "app/gui/*|^common/|^${WINDOW_PORT}$|^app/gui/"
  "app/*|^(common|platform|backend)/|^app/[^/]+\.h$"
)

violations=0
checked=0
while IFS= read -r -d '' file; do
  allowed=""
  for rule in "${rules[@]}"; do
    # The first rule whose pattern covers the file decides (the rules go from narrow to wide).
    # shellcheck disable=SC2053
    if [[ "$file" == ${rule%%|*} ]]; then
      allowed="${rule#*|}"
      break
    fi
  done
  [ -n "$allowed" ] || { echo "$file: no layer rule covers this file"; violations=$((violations + 1)); continue; }
  checked=$((checked + 1))
  while IFS=: read -r line text; do
    [[ "$text" =~ \"([^\"]*)\" ]] || continue
    include="${BASH_REMATCH[1]}"
    if ! [[ "$include" =~ $allowed ]]; then
      echo "$file:$line: #include \"$include\""
      violations=$((violations + 1))
    fi
  done < <(grep -n -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" || true)
done < <(find . -type f \( -name '*.h' -o -name '*.cpp' \) -printf '%P\0' | sort -z)

if [ "$violations" -gt 0 ]; then
  echo "check-layers: $violations include(s) run against the layers ($checked files checked)"
  exit 1
fi
echo "check-layers: $checked files, every include within its layer"
