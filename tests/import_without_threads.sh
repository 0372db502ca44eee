#!/usr/bin/env bash
# An import where no thread can be had (the user's process limit reached): the safety copies are
# made on the program's own thread, and still take their names only for a file that is accepted.
# Run as another user with a process limit of 1, which root itself is not held to.
# usage: import_without_threads.sh KORVA MAKE_DEMO_BOARD
set -euo pipefail
source "$(dirname "$0")/unattended_lib.sh"
if [ "$(id -u)" != 0 ] || ! command -v setpriv >/dev/null; then
  echo "SKIP: needs root and setpriv to run as a user held to a process limit"
  exit 77
fi
board="$work/board"
"$make_board" "$board" 50 1 >/dev/null
printf 'the previous copy\n' >"$work/previous"
cp "$work/previous" "$board/USER.SOL"
printf 'Record,Comments\n3,changed\n4,also changed\nzz,bad\n' >"$work/refused.csv"
printf 'Record,Comments\n3,changed\n' >"$work/accepted.csv"
chmod -R a+rwX "$work"
cd "$board"
# One process at most for the user: korva itself, with no thread beside it (nor the one a
# sanitizer build's leak check needs at the end).
alone() {
  ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 setpriv --reuid=65534 --regid=65534 --clear-groups \
    bash -c 'ulimit -u 1 && exec "$@"' korva "$korva" "$@" </dev/null 2>"$work/err"
}

status=0
alone --import "$work/refused.csv" || status=$?
[ $status = 1 ] || fail "the refused import ended with $status"
cmp -s USER.SOL "$work/previous" || fail "a refused import replaced USER.SOL"
[ "$(ls -A)" = "$(printf 'USER.LOG\nUSER.SOL')" ] || fail "left behind: $(ls -A)"

before=$(sha1sum <USER.LOG)
alone --import "$work/accepted.csv" >/dev/null || fail "the accepted import"
[ "$(sha1sum <USER.SOL)" = "$before" ] || fail "USER.SOL is not the log before the import"
[ "$(sha1sum <USER.LOG)" != "$before" ] || fail "the accepted import changed nothing"
