#!/usr/bin/env bash
# cmake --install puts korva and its man page in place; --help, /? and --version answer when they
# are the whole command line, the help with the keys in 80 columns.
# usage: install_and_usage.sh BUILD_DIR KORVA
set -euo pipefail
build=$1
korva=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
cmake --install "$build" --prefix "$prefix" >/dev/null
[ -x "$prefix/bin/korva" ] || fail "korva not installed"
[ -f "$prefix/share/man/man1/korva.1.gz" ] || fail "korva.1.gz not installed"
gzip -dc "$prefix/share/man/man1/korva.1.gz" | grep -q '^\.SH EXIT STATUS' ||
  fail "the man page has no exit status"
[ ! -e "$prefix/share/doc" ] && [ ! -e "$prefix/share/lintian" ] ||
  fail "the Debian package's own files went to the prefix"
for arg in --help /?; do
  out=$("$korva" "$arg" </dev/null) || fail "$arg did not exit 0"
  grep -q "^usage: korva" <<<"$out" || fail "$arg printed no usage"
  grep -q "^Keys on the record screen:$" <<<"$out" || fail "$arg printed no keys"
  grep -q "^  Shift+Tab  *untag every user" <<<"$out" || fail "$arg printed no Shift+Tab"
  wide=$(awk 'length($0) > 80' <<<"$out")
  [ -z "$wide" ] || fail "$arg printed lines wider than 80 columns: $wide"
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

echo "1 passed, 0 failed"
