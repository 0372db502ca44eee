#!/usr/bin/env bash
# The real korva in tmux with printers that do not answer or fail: the timeout box comes within
# the time limit, Esc ends a listing that waits for its printer (and the printer's command), a
# failing printer under /LPTLOG boxes every activity line, and the run's status and standard
# error say so. The board's program also starts from default signals and descriptors 0 to 2.
# usage: devices_in_tmux.sh KORVA MAKE_DEMO_BOARD
set -euo pipefail
korva=$(realpath "$1")
make_board=$(realpath "$2")
source "$(dirname "$0")/../terminal/tmux_lib.sh"

now_ms() { echo $(($(date +%s%N) / 1000000)); }
# What a wait may take past its time limit, in ms (three times as long under the sanitizers).
margin=$((5000 * ${KORVA_TIME_SCALE:-1}))

"$make_board" "$work/board" 2000 7 >/dev/null
mkfifo "$work/fifo"

# set_env VAR=VALUE...: the environment of the next run_korva.
set_env() {
  : >"$work/env"
  for setting in "$@"; do printf '%s=%q\n' "${setting%%=*}" "${setting#*=}" >>"$work/env"; done
}
# run_korva ARGS...: korva in the pane, in $board_dir (else the board), with the environment of
# $work/env; its status and standard error in files.
run_korva() {
  rm -f "$work/status" "$work/err"
  cat >"$work/run.sh" <<SCRIPT
cd "${board_dir:-$work/board}"
set -a; . "$work/env"; set +a
"$korva" $* 2>"$work/err"
echo \$? >"$work/status"
SCRIPT
  tmux_ send-keys -t t "bash $work/run.sh" Enter
}
ended_with() {  # ended_with STATUS_IS(0|nonzero)
  wait_file "$work/status"
  local status
  status=$(cat "$work/status")
  if [ "$1" = 0 ]; then [ "$status" = 0 ] || fail "status $status"; else [ "$status" != 0 ] || fail "status 0"; fi
  return 0
}
# Past the title box, to the record screen.
to_record_screen() {
  wait_for "KORVA(tm) Version 1.81"
  tmux_ send-keys -t t x
  wait_for "User Record"
}

tmux_ -f /dev/null new-session -d -s t -x 100 -y 30 "env -i$keep_env TERM=screen-256color LANG=C.UTF-8 PATH=$PATH HOME=$work HISTFILE=/dev/null bash --norc --noprofile"

# A FIFO printer nobody reads: the box within the limit of 1 s and a margin.
set_env KORVA_DEVICE_TIMEOUT=1 "KORVA_LPT1=$work/fifo"
run_korva /NB
to_record_screen
start=$(now_ms)
tmux_ send-keys -t t '*' d Enter
wait_for " Enter Device/FileName:"
tmux_ send-keys -t t Enter
wait_for " Device Timeout "
[ $(($(now_ms) - start)) -lt $((1000 + margin)) ] || fail "the timeout box came after $(($(now_ms) - start)) ms"
tmux_ send-keys -t t x
wait_gone " Device Timeout "
tmux_ send-keys -t t Escape
ended_with nonzero
grep -qF "error 24: Device Timeout (LPT1 ($work/fifo): nobody read it" "$work/err" ||
  fail "the reason is not on standard error: $(cat "$work/err")"

# A printer command that stops reading: the box within the limit; Esc then ends the listing.
set_env KORVA_DEVICE_TIMEOUT=1 "KORVA_LPT1=|sleep 1000"
run_korva /NB
to_record_screen
start=$(now_ms)
tmux_ send-keys -t t '*' d Enter Enter
wait_for " Device Timeout "
[ $(($(now_ms) - start)) -lt $((1000 + margin)) ] || fail "the timeout box came after $(($(now_ms) - start)) ms"
tmux_ send-keys -t t x Escape
wait_for "Printing Aborted !!"
tmux_ send-keys -t t x
wait_for "User Record"
tmux_ send-keys -t t Escape
ended_with nonzero

# A long limit: Esc ends the wait at once, and the printer's command with it.
set_env KORVA_DEVICE_TIMEOUT=60 "KORVA_LPT1=|echo \$\$ >$work/printer.pid; exec sleep 1000"
run_korva /NB
to_record_screen
tmux_ send-keys -t t '*' d Enter Enter
wait_file "$work/printer.pid"
wait_until input_pipe_full "$(cat "$work/printer.pid")" || fail "the listing never filled the pipe"
start=$(now_ms)
tmux_ send-keys -t t Escape
wait_for "Printing Aborted !!"
[ $(($(now_ms) - start)) -lt "$margin" ] || fail "Esc took $(($(now_ms) - start)) ms"
kill -0 "$(cat "$work/printer.pid")" 2>/dev/null && fail "the printer's command still runs"
tmux_ send-keys -t t x
wait_for "User Record"
tmux_ send-keys -t t Escape
ended_with 0  # no device error was shown: the operator ended the wait

# /LPTLOG, a job a line, on a printer that fails: a box for each of the four opening lines and
# the closing one.
set_env "KORVA_LPT1=|false" KORVA_LPTLOG=line
run_korva /NB /LPTLOG
wait_for "   Device Fault    "
tmux_ send-keys -t t x x x x
to_record_screen
tmux_ send-keys -t t Escape
wait_for "   Device Fault    "
tmux_ send-keys -t t x
ended_with nonzero
[ "$(grep -cF "error 25: Device Fault (LPT1: the command ended with status 1)" "$work/err")" = 5 ] ||
  fail "not five device errors on standard error: $(cat "$work/err")"

# /LPTLOG by default, on a printer that fails: every line that cannot be printed shows its box,
# the four opening lines, the two changes' and the closing one, and each line after a failed
# one opens the printer anew (the printer notes each start).
rm -f "$work/starts"
set_env "KORVA_LPT1=|echo >>$work/starts; exit 1"
starts() { [ "$(wc -l <"$work/starts" 2>/dev/null || echo 0)" = "$1" ]; }
# box_for N: the box of the Nth line, closed.
box_for() {
  for _ in $(seq 200); do starts "$1" && break; sleep 0.05; done
  starts "$1" || fail "the printer was not started $1 times: $(wc -l <"$work/starts")"
  wait_for "   Device Fault    "
  tmux_ send-keys -t t x
}
run_korva /NB /LPTLOG
for line in 1 2 3 4; do box_for "$line"; done
to_record_screen
for line in 5 6; do # deleted, then undeleted
  tmux_ send-keys -t t DC
  wait_for "this Record (y/N)?"
  tmux_ send-keys -t t y Enter
  box_for "$line"
  wait_for "User Record"
done
wait_for "User Record"
tmux_ send-keys -t t Escape
box_for 7
ended_with nonzero
starts 7 || fail "not seven starts of the printer: $(wc -l <"$work/starts")"
[ "$(grep -cF "error 25: Device Fault (LPT1: the command ended with status 1)" "$work/err")" = 7 ] ||
  fail "not seven device errors on standard error: $(cat "$work/err")"

# /LPTLOG by default: the run's lines go to one printer command, which gets them as they are
# written and sees the end of its input when KORVA ends; also when the run ends in a fatal box.
# The command reads only after a pause: a command ended with KORVA would have printed nothing.
set_env "KORVA_LPT1=|echo started >>$work/starts; sleep 0.5; exec cat >>$work/activity.out"
run_korva /NB /LPTLOG
to_record_screen
tmux_ send-keys -t t Escape
ended_with 0
[ "$(grep -c started "$work/starts")" = 1 ] || fail "not one printer command for the run"
[ "$(tr -cd '\n' <"$work/activity.out" | wc -c)" = 5 ] || fail "not five lines: $(cat -A "$work/activity.out")"
grep -q "^Brevanto completed on " "$work/activity.out" || fail "no closing line: $(cat -A "$work/activity.out")"
rm -f "$work/starts" "$work/activity.out"
cp -r "$work/board" "$work/old_board"
printf '\001\000' | dd of="$work/old_board/USER.LOG" bs=1 conv=notrunc status=none
board_dir=$work/old_board run_korva /NB /LPTLOG
wait_for "Incorrect Log File"
tmux_ send-keys -t t x
ended_with nonzero
[ "$(grep -c started "$work/starts")" = 1 ] || fail "not one printer command for the refused run"
[ "$(tr -cd '\n' <"$work/activity.out" | wc -c)" = 4 ] || fail "not the four opening lines: $(cat -A "$work/activity.out")"

# SIGHUP (a dropped link) ends KORVA but not the run's activity printer: it finishes its job
# with the lines it got.
rm -f "$work/activity.out"
cat >"$work/run_hup.sh" <<SCRIPT
cd "$work/board"
echo \$\$ >"$work/korva.pid"
exec env "KORVA_LPT1=|sleep 0.5; exec cat >>$work/activity.out" "$korva" /NB /LPTLOG 2>/dev/null
SCRIPT
tmux_ send-keys -t t "bash $work/run_hup.sh" Enter
wait_for "KORVA(tm) Version 1.81"
kill -HUP "$(cat "$work/korva.pid")"
four_lines() { [ "$(tr -cd '\n' <"$work/activity.out" 2>/dev/null | wc -c)" = 4 ]; }
wait_until four_lines ||
  fail "the activity printer did not finish after SIGHUP: $(cat -A "$work/activity.out" 2>&1)"

# The board's program starts with default signals, none blocked, and descriptors 0 to 2.
cat >"$work/board/DELVRAN.EXE" <<SCRIPT
#!/bin/sh
grep -E '^Sig(Ign|Blk)' /proc/self/status >"$work/state"
exec ls -l /proc/self/fd >>"$work/state"
SCRIPT
chmod +x "$work/board/DELVRAN.EXE"
set_env
run_korva /NB
to_record_screen
tmux_ send-keys -t t n
wait_file "$work/state"
wait_for "User Record"
tmux_ send-keys -t t Escape
ended_with 0
[ "$(grep -c '^Sig' "$work/state")" = 2 ] || fail "no signal masks: $(cat "$work/state")"
grep '^Sig' "$work/state" | grep -vq '0000000000000000$' && fail "signals not at their defaults: $(cat "$work/state")"
fds=$(grep ' -> ' "$work/state" | grep -v '/fd$' | sed 's/ -> .*//; s/.* //' | tr '\n' ' ')
[ "$fds" = "0 1 2 " ] || fail "descriptors open in the board's program: $fds"
rm "$work/board/DELVRAN.EXE"
echo "passed"
