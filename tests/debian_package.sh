#!/usr/bin/env bash
# The package target makes a Debian package of korva and its man page that lintian passes
# without errors or warnings. Skipped (77) without lintian, once the package's contents passed.
# usage: debian_package.sh BUILD_DIR
set -euo pipefail
build=$1
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
cpack --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.out" 2>&1 ||
  { cat "$out/cpack.out"; fail "cpack failed"; }
deb=$(ls "$out"/korva_*.deb)
[ "$(basename "$deb")" = "korva_1.81-1_$(dpkg --print-architecture).deb" ] ||
  fail "the package's file name: $(basename "$deb")"

contents=$(dpkg-deb -c "$deb" | awk '{ print $6 }')
for path in usr/bin/korva usr/share/man/man1/korva.1.gz usr/share/doc/korva/copyright \
  usr/share/doc/korva/changelog.Debian.gz; do
  grep -qx "\./$path" <<<"$contents" || fail "the package has no /$path"
done
[ "$(dpkg-deb -f "$deb" Package Version | tr '\n' ' ')" = "Package: korva Version: 1.81-1 " ] ||
  fail "the package's name or version"
maintainer=$(dpkg-deb -f "$deb" Maintainer)
grep -q '^[^<]* <[^@>]*@[^@>]*\.[a-z]*>$' <<<"$maintainer" && ! grep -q localhost <<<"$maintainer" ||
  fail "the Maintainer: $maintainer"
[ "$(dpkg-deb -f "$deb" Description | wc -l)" -gt 3 ] || fail "the description has no body"

if ! command -v lintian >/dev/null; then
  echo "SKIP: lintian is not installed (scripts/install-deps installs it when run as root)"
  exit 77
fi
lintian --fail-on error,warning "$deb" >"$out/lintian.out" 2>&1 ||
  { cat "$out/lintian.out"; fail "lintian"; }
grep -E '^[EW]: ' "$out/lintian.out" && fail "lintian's errors or warnings"
echo "1 passed, 0 failed"
