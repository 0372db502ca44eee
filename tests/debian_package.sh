#!/usr/bin/env bash
# The package target makes a Debian package of korva and its man page that lintian passes
# without errors or warnings. Skipped (77) without lintian, once the package's contents passed.
# With hardened, the build used Debian's build flags: the packaged korva is a position-independent
# executable with a read-only relocation table bound at start, the stack protector and fortified
# functions.
# usage: debian_package.sh BUILD_DIR [hardened]
set -euo pipefail
build=$1
hardened=${2:-}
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

if [ "$hardened" = hardened ]; then
  dpkg-deb -x "$deb" "$out/root"
  binary="$out/root/usr/bin/korva"
  readelf -h "$binary" | grep -q "Type: *DYN" || fail "korva is no position-independent executable"
  readelf -lW "$binary" | grep -q "GNU_RELRO" || fail "korva has no read-only relocations"
  readelf -dW "$binary" | grep -qE "\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*NOW" ||
    fail "korva's symbols are not bound at start"
  symbols=$(readelf --dyn-syms -W "$binary")
  grep -q " __stack_chk_fail" <<<"$symbols" || fail "korva has no stack protector"
  grep -qE " __[a-z_]+_chk(@|$)" <<<"$symbols" || fail "korva has no fortified functions"
fi

if ! command -v lintian >/dev/null; then
  echo "SKIP: lintian is not installed (scripts/install-deps installs it when run as root)"
  exit 77
fi
lintian --fail-on error,warning "$deb" >"$out/lintian.out" 2>&1 ||
  { cat "$out/lintian.out"; fail "lintian"; }
grep -E '^[EW]: ' "$out/lintian.out" && fail "lintian's errors or warnings"
echo "1 passed, 0 failed"
