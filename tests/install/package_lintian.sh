#!/usr/bin/env bash
# Builds the Debian package from a finished build folder into a temporary folder and checks it:
# CPack's default file name quillet_<version>_<arch>.deb, library dependencies on runtime
# packages (never -dev ones), and lintian without errors.
# Usage: package_lintian.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out" >"$out/cpack.log" 2>&1 || {
  cat "$out/cpack.log"; exit 1; }

version=$("$build/quillet" --version | sed 's/^Quillet //')
deb="$out/quillet_${version}_$(dpkg --print-architecture).deb"
if [ ! -f "$deb" ]; then
  echo "no $deb; CPack wrote:"; ls "$out"; exit 1
fi

fail=0
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
# The package names alone, one a line.
names=$(sed 's/ *([^)]*)//g; s/, */\n/g' <<<"$depends")
for lib in libsqlite3-0 libstdc++6 libc6; do
  grep -Fxq "$lib" <<<"$names" || { echo "missing dependency $lib"; fail=1; }
done
if grep -q -- '-dev$' <<<"$names"; then echo "depends on a -dev package"; fail=1; fi
for field in Maintainer Section Description; do
  [ -n "$(dpkg-deb -f "$deb" "$field")" ] || { echo "no $field field"; fail=1; }
done

# lintian exits non-zero when it finds an error; warnings are shown but pass.
lintian --fail-on error --tag-display-limit 0 "$deb" || fail=1
exit $fail
