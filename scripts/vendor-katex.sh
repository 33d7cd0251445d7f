#!/usr/bin/env bash
# Copies KaTeX from its npm package into ui/vendor/katex, where the pages load it from the
# program's own files (offline, within the pages' content policy). The release is the one
# scripts/katex/package-lock.json pins, checked by npm against the lock's integrity digest.
# The copy is kept in the tree, so a build, the package and a fresh machine need no network;
# run this only to change the KaTeX release (edit scripts/katex/package.json, then run it).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$root/scripts/katex/package.json" "$root/scripts/katex/package-lock.json" "$work/"
(cd "$work" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error)
dist="$work/node_modules/katex/dist"
out="$root/ui/vendor/katex"
rm -rf "$out"
mkdir -p "$out/fonts"
cp "$dist/katex.mjs" "$dist/katex.min.css" "$out/"
# Every engine the pages run in reads WOFF2, the first format the style sheet offers.
cp "$dist"/fonts/*.woff2 "$out/fonts/"
cp "$work/node_modules/katex/LICENSE" "$out/LICENSE"
node -e 'process.stdout.write(require(process.argv[1]).version + "\n")' "$work/node_modules/katex/package.json" \
  >"$out/VERSION"
echo "KaTeX $(cat "$out/VERSION") copied to ui/vendor/katex"
