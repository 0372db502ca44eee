#!/usr/bin/env bash
# The unattended listing on devices that do not answer, are missing or fail: it ends within
# the time limit and a margin, says why on standard error, exits non-zero and never says
# " Done."; a default device path is never created; a new listing file is the owner's only.
# With missing-serial-port, only that a default serial port that does not exist is error 68 and
# is not made; skipped (77) where the port exists.
# usage: unattended_devices.sh KORVA MAKE_DEMO_BOARD [missing-serial-port]
set -euo pipefail
part=${3:-}
if [ "$part" = missing-serial-port ] && [ -e /dev/ttyS1 ]; then
  echo "SKIP: /dev/ttyS1 exists here; its absence cannot be tested"
  exit 77
fi
source "$(dirname "$0")/../unattended_lib.sh"
"$make_board" "$work/board" 2000 5 >/dev/null
mkfifo "$work/fifo"
cd "$work/board"

# run_listing SWITCH WANTED_STATUS [VAR=VALUE...]: runs korva unattended with a limit of 1 s;
# sets $elapsed (seconds).
run_listing() {
  local switch=$1 wanted=$2
  shift 2
  local start status=0
  start=$(date +%s%N)
  env KORVA_DEVICE_TIMEOUT=1 "$@" "$korva" "$switch" </dev/null >"$work/out" 2>"$work/err" || status=$?
  elapsed=$((($(date +%s%N) - start) / 1000000))
  if [ "$wanted" = 0 ]; then
    [ "$status" = 0 ] || fail "$switch $*: status $status"
    grep -qF " Done." "$work/out" || fail "$switch $*: no Done."
  else
    [ "$status" != 0 ] || fail "$switch $*: status 0 after a device error"
    grep -qF " Done." "$work/out" && fail "$switch $*: Done. after a failed listing"
  fi
  return 0
}

if [ "$part" = missing-serial-port ]; then
  run_listing /COM2 1
  grep -qF "error 68: Device UnAvailable" "$work/err" || fail "/COM2: no error 68"
  [ -e /dev/ttyS1 ] && fail "/dev/ttyS1 was created"
  echo "passed"
  exit 0
fi

# Devices that never answer: error 24 for each step that waited (each its own limit of 1 s),
# ended within those limits and a margin of 5 s (three times that under the sanitizers).
margin=$((5000 * ${KORVA_TIME_SCALE:-1}))
for setting in "$work/fifo" "|sleep 1000" "|cat >/dev/null; sleep 1000"; do
  run_listing /LPT1 1 "KORVA_LPT1=$setting"
  timeouts=$(grep -cF "error 24: Device Timeout" "$work/err" || true)
  [ "$timeouts" -ge 1 ] || fail "$setting: no Device Timeout"
  [ "$elapsed" -lt $((timeouts * 1000 + margin)) ] || fail "$setting: $timeouts time-outs took $elapsed ms"
done

# A printer that takes nothing, a command or a FIFO whose reader never reads, in a listing of
# 20,000 users (41 blocks): given up after three limits in a row, not a limit a block.
"$make_board" "$work/large" 20000 5 >/dev/null
mkfifo "$work/held"
exec 3<>"$work/held" # a reader that never reads
for setting in "|sleep 1000" "$work/held"; do
  (cd "$work/large" && run_listing /LPT1 1 "KORVA_LPT1=$setting")
  [ "$(grep -cF "error 24: Device Timeout" "$work/err")" = 3 ] || fail "$setting: not three time-outs"
  grep -qF "took nothing for 3 time limits of 1 s in a row; given up" "$work/err" ||
    fail "$setting: not given up"
  [ "$elapsed" -lt 30000 ] || fail "$setting: given up after $elapsed ms"
done
exec 3>&-

# A time limit that is not a positive number of seconds: a clear message, and nothing printed.
for value in "" abc -1 0 30s 1e9; do
  rm -f "$work/printed"
  run_listing /LPT1 1 "KORVA_DEVICE_TIMEOUT=$value" "KORVA_LPT1=$work/printed"
  grep -qF "error 68: Device UnAvailable (LPT1: KORVA_DEVICE_TIMEOUT is \"$value\", not a number of seconds" \
    "$work/err" || fail "KORVA_DEVICE_TIMEOUT=$value: no clear message"
  [ -e "$work/printed" ] && fail "KORVA_DEVICE_TIMEOUT=$value: the printer was opened"
done

# A printer command that fails: its status and first line of standard error.
run_listing /LPT2 1 "KORVA_LPT2=|cat >/dev/null; echo 'lp: Error - No default destination.' >&2; exit 1"
grep -qF "error 25: Device Fault (LPT2: the command ended with status 1: lp: Error - No default destination.)" \
  "$work/err" || fail "the reason is not on standard error"
run_listing /LPT3 1 "KORVA_LPT3=|false"
grep -qF "error 25: Device Fault" "$work/err" || fail "|false: no Device Fault"

# A new listing file at a KORVA_LPT1 path is created 0600, even under umask 000.
# Its bytes are KORVA.LOG's (once more if the clock's minute turned in between).
for _ in 1 2; do
  rm -f "$work/printed"
  (umask 000 && run_listing /LPT1 0 "KORVA_LPT1=$work/printed")
  [ "$(stat -c %a "$work/printed")" = 600 ] || fail "the listing file is $(stat -c %a "$work/printed")"
  run_listing /FILE 0
  cmp -s "$work/printed" KORVA.LOG && break
done
cmp -s "$work/printed" KORVA.LOG || fail "the printer's bytes differ from KORVA.LOG"
echo "passed"
