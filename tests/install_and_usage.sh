#!/usr/bin/env bash
# cmake --install puts korva and its man page in place; --help, /? and --version answer when they
# are the whole command line; the package target makes a Debian package of the two.
# usage: install_and_usage.sh BUILD_DIR KORVA
set -euo pipefail
build=$1
korva=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
cmake --install "$build" --prefix "$prefix" >/dev/null
[ -x "$prefix/bin/korva" ] || fail "korva not installed"
[ -f "$prefix/share/man/man1/korva.1" ] || fail "korva.1 not installed"
grep -q '^\.SH EXIT STATUS' "$prefix/share/man/man1/korva.1" || fail "the man page has no exit status"
for arg in --help /?; do
  out=$("$korva" "$arg" </dev/null) || fail "$arg did not exit 0"
  grep -q "^usage: korva" <<<"$out" || fail "$arg printed no usage"
done
[ "$("$korva" --version </dev/null)" = "KORVA(tm) Version 1.81" ] || fail "--version"

# Beside anything else they are no longer asked for: the switches decide.
board="$prefix/board"
"$build/tools/make_demo_board" "$board" 3 1 >/dev/null
for line in "/FILE --help" "--help /FILE" "/? /file" "/FILE --version" "-h /FILE"; do
  rm -f "$board/KORVA.LOG"
  # shellcheck disable=SC2086  # the words are the command line
  out=$(cd "$board" && "$korva" $line </dev/null) || fail "'$line' did not list the log"
  grep -q "^usage: korva\|^KORVA(tm) Version 1.81$" <<<"$out" && fail "'$line' answered as if alone"
  grep -q "Total Number Of Users in Log:  3" "$board/KORVA.LOG" || fail "'$line' wrote no listing"
done
(cd "$board" && "$korva" --version /NB </dev/null >"$prefix/out" 2>&1) && fail "--version /NB ran without a terminal"
grep -q "^KORVA(tm) Version 1.81$" "$prefix/out" && fail "--version /NB answered the version"

# The Debian package holds the program and its man page.
if command -v dpkg-deb >/dev/null; then
  cpack --config "$build/CPackConfig.cmake" -B "$prefix/package" >"$prefix/cpack.out" 2>&1 ||
    { cat "$prefix/cpack.out"; fail "cpack failed"; }
  deb=$(ls "$prefix"/package/korva_*.deb)
  contents=$(dpkg-deb -c "$deb")
  grep -q ' \./usr/bin/korva$' <<<"$contents" || fail "the package has no /usr/bin/korva"
  grep -q ' \./usr/share/man/man1/korva\.1' <<<"$contents" || fail "the package has no man page"
  [ "$(dpkg-deb -f "$deb" Package Version | tr '\n' ' ')" = "Package: korva Version: 1.81 " ] ||
    fail "the package's name or version"
fi
echo "1 passed, 0 failed"
