#!/usr/bin/env bash
# An unattended listing run with standard input, output or error closed: nothing it prints
# lands in USER.LOG, which stays byte for byte as it was.
# usage: closed_descriptors.sh KORVA MAKE_DEMO_BOARD
set -euo pipefail
source "$(dirname "$0")/unattended_lib.sh"

"$make_board" "$work/board" 2000 5 >/dev/null
cp "$work/board/USER.LOG" "$work/USER.LOG.orig"
: >"$work/in"
cd "$work/board"
passed=0
# closed: the descriptors closed; error: KORVA.LOG cannot be made, so error lines are written.
for closed in '>&-' '2>&-' '>&- 2>&-' '<&- >&- 2>&-'; do
  for error in no yes; do
    rm -rf KORVA.LOG KORVALOG.SOL Node.Log
    [ "$error" = yes ] && mkdir KORVA.LOG
    status=0
    eval "\"$korva\" /FILE <\"$work/in\" >\"$work/out\" 2>\"$work/err\" $closed" || status=$?
    cmp -s USER.LOG "$work/USER.LOG.orig" || fail "korva /FILE $closed (error: $error) wrote into USER.LOG"
    if [ "$error" = yes ]; then
      [ "$status" != 0 ] || fail "korva /FILE $closed with no KORVA.LOG to write exited 0"
    else
      [ "$status" = 0 ] || fail "korva /FILE $closed exited $status"
      grep -q "User Log Listing" KORVA.LOG || fail "korva /FILE $closed wrote no listing"
    fi
    passed=$((passed + 1))
  done
done
echo "$passed passed, 0 failed"
