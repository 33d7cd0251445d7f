#!/usr/bin/env bash
# Type-checks the pages' scripts (ui/js) with TypeScript's checker in JavaScript mode, as set up in
# tsconfig.json; nothing is emitted. Any type error fails. TypeScript comes from the page tests'
# lock file (tests/e2e), installed on first use.
set -euo pipefail
cd "$(dirname "$0")/.."
e2e=tests/e2e
if [ ! -x "$e2e/node_modules/.bin/tsc" ] || [ "$e2e/package-lock.json" -nt "$e2e/node_modules/.package-lock.json" ]; then
  (cd "$e2e" && npm ci --no-audit --no-fund)
fi
"$e2e/node_modules/.bin/tsc" -p tsconfig.json --pretty false
echo "typecheck-pages: no type errors in ui/js"
