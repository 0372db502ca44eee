#!/usr/bin/env bash
# cmake --install puts korva and its man page in place; --help, /? and --version answer.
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
echo "1 passed, 0 failed"
