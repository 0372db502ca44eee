#!/usr/bin/env bash
# The print queue from the screen (a cupsd of the test's own, see cups_lib.sh; the real korva
# in tmux): Esc in the middle of a listing of 400,000 users leaves no job within 3 s and says
# " Printing Aborted !!"; a queue that rejects jobs shows the error box, never "Done Printing",
# and the server's reason follows on standard error when KORVA ends. Under /LPTLOG the run's
# activity lines are one job, printed when KORVA ends, also by SIGHUP, and after a pause
# longer than the server lets a request idle; a queue that rejects jobs shows a box for each.
# usage: print_queue_in_tmux.sh keys KORVA MAKE_DEMO_BOARD BYTE_SINK INSTALL_DEPS
source "$(dirname "$0")/cups_lib.sh"
korva=$(realpath "$2")
make_board=$(realpath "$3")
byte_sink=$(realpath "$4")
install_deps=$5
if [ "$(id -u)" -eq 0 ] && ! have_cups; then "$install_deps" >"$work/install" 2>&1 || true; fi
have_cups || skip "CUPS is not installed; run scripts/install-deps as root"
command -v tmux >/dev/null || skip "tmux is missing"

tmux_socket="korva-print-queue-$$"
tmux_() { tmux -L "$tmux_socket" "$@"; }
screen_fail() {
  echo "--- screen ---"
  tmux_ capture-pane -p -t t:0 2>/dev/null || true
  fail "$@"
}
shows() { tmux_ capture-pane -p -t t:0 | grep -qF -- "$1"; }
wait_for() { wait_until 30 shows "$1" || screen_fail "the screen never showed: $1"; }

start_cups 3 # a request idles for 3 s at most
start_printer received
add_queue korvaraw "socket://127.0.0.1:$printer_port" raw
"$make_board" "$work/board" 400000 4 >/dev/null

# run_korva SETTINGS...: korva in the pane, in the board, its status and standard error in files.
run_korva() {
  rm -f "$work/status" "$work/err"
  local switches=/NB
  [ "${*: -1}" = /LPTLOG ] && switches="/NB /LPTLOG" && set -- "${@:1:$#-1}"
  printf 'cd %q && env %s %q %s 2>%q; echo $? >%q\n' "$work/board" "$*" "$korva" "$switches" \
    "$work/err" "$work/status" >"$work/run.sh"
  tmux_ send-keys -t t:0 "bash $work/run.sh" Enter
  wait_for "KORVA(tm) Version 1.81"
  tmux_ send-keys -t t:0 x
  wait_for "User Record"
}
ended() {
  wait_until 30 test -s "$work/status" || screen_fail "KORVA did not end"
  cat "$work/status"
}
# The server's own session; a second window ends it should the test be killed.
tmux_ -f /dev/null new-session -d -s t -x 100 -y 30 \
  "env -i TERM=screen-256color LANG=C.UTF-8 PATH=$PATH HOME=$work HISTFILE=/dev/null bash --norc --noprofile"
tmux_ new-window -d -t t:1 "tail --pid=$$ -f /dev/null; tmux -L $tmux_socket kill-server"

# Esc while the listing streams. The scheduler is held still while the job is open, so that
# the listing cannot have ended before the key.
for try in 1 2 3 4 5; do
  : >"$work/received"
  run_korva "CUPS_SERVER=$CUPS_SERVER" PRINTER=korvaraw KORVA_DEVICE_TIMEOUT=60
  tmux_ send-keys -t t:0 '*' d Enter Enter
  wait_until 60 some_job || screen_fail "the listing's job did not start"
  kill -STOP "$cupsd_pid"
  shows "Done Printing User Log" || break
  kill -CONT "$cupsd_pid"
  [ "$try" = 5 ] && fail "the listing ended before its job could be seen, 5 times"
  tmux_ send-keys -t t:0 x Escape
  [ "$(ended)" = 0 ] || fail "status $(cat "$work/status") after a whole listing"
  no_job_left 60
done
tmux_ send-keys -t t:0 Escape
wait_for "Printing Aborted !!"
kill -CONT "$cupsd_pid"
no_job_left 3
[ -s "$work/received" ] && fail "a listing ended by Esc printed $(stat -c %s "$work/received") bytes"
tmux_ send-keys -t t:0 x
wait_for "User Record"
tmux_ send-keys -t t:0 Escape
[ "$(ended)" = 0 ] || fail "status $(cat "$work/status") after Esc"

# A whole listing: its job's number in the activity line.
: >"$work/received"
run_korva "CUPS_SERVER=$CUPS_SERVER" PRINTER=korvaraw
tmux_ send-keys -t t:0 '*' d Enter Enter
wait_until 120 shows "Done Printing User Log" || screen_fail "the listing did not end"
tmux_ send-keys -t t:0 x
wait_for "User Record"
tmux_ send-keys -t t:0 Escape
[ "$(ended)" = 0 ] || fail "status $(cat "$work/status") after a whole listing"
grep -qE "Printed User Log containing 400000 Users to LPT1: as job korvaraw-[0-9]+ " "$work/board/Node.Log" ||
  fail "no job in the activity line: $(tail -c 240 "$work/board/Node.Log")"
no_job_left 60

# A queue that rejects jobs: the error box; its reason on standard error at the end.
cupsreject -r "closed for the test" korvaraw
run_korva "CUPS_SERVER=$CUPS_SERVER" PRINTER=korvaraw
tmux_ send-keys -t t:0 '*' d Enter Enter
wait_for "   Device Fault    "
shows "Done Printing" && screen_fail "Done Printing with the error box"
tmux_ send-keys -t t:0 x
wait_for "User Record"
shows "Done Printing" && screen_fail "Done Printing after a rejected job"
tmux_ send-keys -t t:0 Escape
[ "$(ended)" != 0 ] || fail "status 0 after a device error"
grep -qF "korva: error 25: Device Fault (LPT1 (korvaraw): " "$work/err" || fail "no reason: $(cat "$work/err")"
grep -qi "not accepting jobs" "$work/err" || fail "not the server's reason: $(cat "$work/err")"
no_job_left 60
cupsaccept korvaraw

# /LPTLOG on a queue that rejects jobs: a box for each line, the four opening ones and the
# closing one, with the reason its owner gave.
cupsreject -r "closed for the test" korvaraw
rm -f "$work/status" "$work/err"
printf 'cd %q && env CUPS_SERVER=%q PRINTER=korvaraw %q /NB /LPTLOG 2>%q; echo $? >%q\n' \
  "$work/board" "$CUPS_SERVER" "$korva" "$work/err" "$work/status" >"$work/run.sh"
# Each line asks the queue afresh; the boxes look alike, the server's log tells them apart.
asked() { grep -c "Get-Printer-Attributes" "$work/cups/log/access_log" 2>/dev/null || true; }
asked_before=$(asked)
tmux_ send-keys -t t:0 "bash $work/run.sh" Enter
wait_for "   Device Fault    "
settled() { # the server has logged what the first line asked
  local before
  before=$(asked)
  sleep 0.2
  [ "$(asked)" = "$before" ]
}
wait_until 30 settled || fail "the server's log did not settle"
per_line=$(($(asked) - asked_before))
[ "$per_line" -gt 0 ] || fail "the queue was not asked"
for line in 2 3 4; do
  tmux_ send-keys -t t:0 x
  asked_for_line() { [ "$(asked)" -ge $((asked_before + line * per_line)) ]; }
  wait_until 30 asked_for_line || screen_fail "line $line did not ask the queue"
  wait_for "   Device Fault    "
done
tmux_ send-keys -t t:0 x
wait_for "KORVA(tm) Version 1.81"
tmux_ send-keys -t t:0 x
wait_for "User Record"
tmux_ send-keys -t t:0 Escape
wait_for "   Device Fault    "
tmux_ send-keys -t t:0 x
[ "$(ended)" != 0 ] || fail "status 0 after device errors"
[ "$(grep -c "Device Fault (LPT1 (korvaraw): Destination \"korvaraw\" is not accepting jobs: closed for the test)" "$work/err")" = 5 ] ||
  fail "not five refusals on standard error: $(cat "$work/err")"
cupsaccept korvaraw

# /LPTLOG: the run's lines as one job, when KORVA ends: by Esc (the four opening lines, a
# change's line after a pause longer than the server lets a request idle, and the closing one),
# or by SIGHUP (the four).
: >"$work/received"
run_korva "CUPS_SERVER=$CUPS_SERVER" PRINTER=korvaraw /LPTLOG
sleep 4 # the sysop reads the screen
tmux_ send-keys -t t:0 DC
wait_for "this Record (y/N)?"
tmux_ send-keys -t t:0 y Enter
wait_for "User Record"
tmux_ send-keys -t t:0 Escape
[ "$(ended)" = 0 ] || fail "status $(cat "$work/status") under /LPTLOG: $(cat "$work/err")"
no_job_left 60
[ "$(tr -cd '\n' <"$work/received" | wc -c)" = 6 ] || fail "not six lines: $(cat -A "$work/received")"
grep -q $'^DELETED User # 1\r$' "$work/received" || fail "no change's line: $(cat -A "$work/received")"
grep -q "^Brevanto completed on " "$work/received" || fail "no closing line: $(cat -A "$work/received")"
: >"$work/received"
printf 'cd %q && echo $$ >%q && exec env CUPS_SERVER=%q PRINTER=korvaraw %q /NB /LPTLOG 2>/dev/null\n' \
  "$work/board" "$work/korva.pid" "$CUPS_SERVER" "$korva" >"$work/run_hup.sh"
rm -f "$work/korva.pid"
tmux_ send-keys -t t:0 "bash $work/run_hup.sh" Enter
wait_for "KORVA(tm) Version 1.81"
kill -HUP "$(cat "$work/korva.pid")"
four_lines() { [ "$(tr -cd '\n' <"$work/received" | wc -c)" = 4 ]; }
wait_until 60 four_lines || fail "the run's lines were not printed after SIGHUP: $(cat -A "$work/received")"
no_job_left 60
echo "passed"
