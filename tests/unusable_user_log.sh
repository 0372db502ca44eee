#!/usr/bin/env bash
# The unattended listing of a USER.LOG that cannot be listed (a directory, a named pipe, a
# socket at its name): it ends at once with error 75 and leaves the last good KORVA.LOG and
# KORVALOG.SOL as they were, run after run.
# usage: unusable_user_log.sh KORVA MAKE_DEMO_BOARD
set -euo pipefail
source "$(dirname "$0")/unattended_lib.sh"
"$make_board" "$work/board" 50 5 >/dev/null
cd "$work/board"
"$korva" /FILE </dev/null >/dev/null 2>&1 || fail "the first listing failed"
"$korva" /FILE </dev/null >/dev/null 2>&1 || fail "the second listing failed"
cp KORVA.LOG "$work/listing"
cp KORVALOG.SOL "$work/backup"
mv USER.LOG "$work/USER.LOG"

for kind in directory pipe socket; do
  case $kind in
    directory) mkdir USER.LOG ;;
    pipe) mkfifo USER.LOG ;;
    socket) python3 -c 'import socket; socket.socket(socket.AF_UNIX).bind("USER.LOG")' ;;
  esac
  for run in 1 2; do
    status=0
    timeout 10 "$korva" /FILE </dev/null >"$work/out" 2>"$work/err" || status=$?
    [ "$status" != 124 ] || fail "$kind, run $run: still running after 10 s"
    [ "$status" = 1 ] || fail "$kind, run $run: status $status"
    grep -qF "korva: error 75: Path/File Access Error (USER.LOG" "$work/err" ||
      fail "$kind, run $run: not error 75"
    cmp -s KORVA.LOG "$work/listing" || fail "$kind, run $run: KORVA.LOG changed"
    cmp -s KORVALOG.SOL "$work/backup" || fail "$kind, run $run: KORVALOG.SOL changed"
  done
  rm -rf USER.LOG
done
echo "passed"
