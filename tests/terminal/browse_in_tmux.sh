#!/usr/bin/env bash
# The real korva in a real terminal (tmux): keys arrive as the right keys, the record screen
# reads as it should, a resize repaints, and the terminal is given back after Esc and SIGTERM.
# usage: browse_in_tmux.sh KORVA MAKE_DEMO_BOARD
set -euo pipefail
korva=$1
make_board=$2
source "$(dirname "$0")/tmux_lib.sh"


"$make_board" "$work/board" 30 3 >/dev/null
# Record 2's first name holds an escape sequence and a bell: they must show as glyphs.
printf '\033[31mRED\007\r        ' | dd of="$work/board/USER.LOG" bs=1 seek=212 conv=notrunc status=none
cp "$work/board/USER.LOG" "$work/USER.LOG.before"

# A shell that runs korva and notes the terminal's modes before and after.
cat >"$work/run.sh" <<SCRIPT
cd "$work/board"
stty -g >"$work/stty.before"
sh -c 'echo \$\$ >"$work/pid"; exec "$korva"'
echo \$? >"$work/status"
stty -g >"$work/stty.after"
SCRIPT

start_korva() {
  rm -f "$work/status" "$work/pid" "$work/stty.after"
  tmux_ send-keys -t t "bash $work/run.sh" Enter
  wait_for "Hit Any Key To Continue."
}

check_restored() {
  wait_file "$work/status"
  wait_file "$work/stty.after"
  [ "$(cat "$work/status")" = "$1" ] || fail "exit status $(cat "$work/status"), wanted $1"
  cmp -s "$work/stty.before" "$work/stty.after" || fail "terminal modes not restored"
  [ "$(tmux_ display -p -t t '#{alternate_on}')" = 0 ] || fail "still on the alternate screen"
  tmux_ capture-pane -p -t t | grep -qF "User Record" && fail "the record screen was left behind"
  return 0
}

tmux_ -f /dev/null new-session -d -s t -x 100 -y 30 "env -i$keep_env TERM=screen-256color LANG=C.UTF-8 PATH=$PATH HOME=$work HISTFILE=/dev/null SHELL=/bin/bash bash --norc --noprofile"
tmux_ set-option -t t remain-on-exit on >/dev/null

start_korva
# The title box and the legend, in their glyphs.
for line in "                     ╒════════════════════════════════════╕" \
            "                     │       KORVA(tm) Version 1.81       │" \
            "                     ╘════════════════════════════════════╛" \
            "│ Esc = Exit  PgDn,BackSpace or ↓ = Prev  PgUp,Enter or ↑ = Next  A or + = Add │" \
            "│ Search: ← = Backward → = Forward  Tab = Tag  Shift+Tab = Untag  Space = More │"; do
  grep -qxF -- "$line" <<<"$(tmux_ capture-pane -p -t t | sed 's/ *$//')" || fail "missing line: $line"
done
# A key closes the title box and does nothing else.
tmux_ send-keys -t t PageUp
wait_gone "Hit Any Key"
wait_for "User Record # 1 of 30"
screen=$(tmux_ capture-pane -p -t t)
for line in "                             First Name :  SYSOP" \
            "                           Access Level :  1440" \
            "                             User Level :  SysOp"; do
  grep -qxF -- "$line" <<<"$(sed 's/ *$//' <<<"$screen")" || fail "missing line: $line"
done

# Idle, korva blocks: no CPU time passes while it waits for a key.
ticks() { awk '{print $14 + $15}' "/proc/$(cat "$work/pid")/stat"; }
before=$(ticks)
sleep 1
[ $(( $(ticks) - before )) -le 1 ] || fail "korva used CPU while idle"

tmux_ send-keys -t t PageUp
wait_for "User Record # 2 of 30"
wait_for "First Name :  ←[31mRED•"
tmux_ send-keys -t t End
wait_for "User Record # 30 of 30"
tmux_ send-keys -t t Up
wait_for "User Record # 1 of 30"
tmux_ send-keys -t t Down
wait_for "User Record # 30 of 30"
tmux_ send-keys -t t Home
wait_for "User Record # 1 of 30"
# A DELVRAN.EXE that crashes brings the record screen back all the same.
printf '#!/bin/sh\nkill -SEGV $$\n' >"$work/board/DELVRAN.EXE"
chmod +x "$work/board/DELVRAN.EXE"
tmux_ send-keys -t t Space n
wait_for "Esc = Exit  PgDn,BackSpace"
tmux_ send-keys -t t PageUp
wait_for "User Record # 2 of 30"
tmux_ send-keys -t t Home
wait_for "User Record # 1 of 30"
tmux_ send-keys -t t Enter
wait_for "User Record # 2 of 30"
tmux_ send-keys -t t BSpace
wait_for "User Record # 1 of 30"

# 80x24: row 2 is left out, so row 4 is the terminal's third line.
tmux_ resize-window -t t -x 80 -y 24
third_line() { [ "$(tmux_ capture-pane -p -t t | sed -n 3p)" = "  User Record # 1 of 30" ]; }
wait_until third_line || fail "80x24 layout"
# Too small: a notice, and keys typed while it shows are dropped.
tmux_ resize-window -t t -x 70 -y 20
wait_for "at least 80 columns and 24 rows"
tmux_ send-keys -t t PageUp
wait_keys_read
tmux_ resize-window -t t -x 100 -y 30
wait_for "User Record # 1 of 30"
# The version box comes after every key before it: the record under it is the one they left.
tmux_ send-keys -t t V
wait_for "User Log File Version"
shows "User Record # 1 of 30" || fail "a key typed while too small moved"
tmux_ send-keys -t t k
wait_gone "User Log File Version"
tmux_ send-keys -t t PageUp
wait_for "User Record # 2 of 30"

# The listing to KORVA.LOG.
tmux_ send-keys -t t '*'
wait_for "(L)og File (KORVA.LOG)"
tmux_ send-keys -t t l Enter
wait_for "Done Printing User Log"
tmux_ send-keys -t t x
wait_for "User Record # 1 of 30"
grep -q "User Log Listing" "$work/board/KORVA.LOG" || fail "no heading in KORVA.LOG"
grep -q "Total Number Of Users in Log:  30" "$work/board/KORVA.LOG" || fail "no total in KORVA.LOG"

# The drop to the shell and back: the shell runs in the board's directory, EXIT returns.
tmux_ send-keys -t t d
wait_for "Type EXIT to return to KORVA(tm)"
[ "$(tmux_ display -p -t t '#{alternate_on}')" = 0 ] || fail "the shell got the alternate screen"
tmux_ send-keys -t t "echo hi > shell-marker" Enter
tmux_ send-keys -t t EXIT Enter
wait_for "User Record # 1 of 30"
[ -f "$work/board/shell-marker" ] || fail "the shell did not run in the board's directory"
[ "$(tmux_ display -p -t t '#{alternate_on}')" = 1 ] || fail "the full screen did not come back"
wait_for "Esc = Exit  D or"  # the excursion switched the legend
tmux_ send-keys -t t PageUp
wait_for "User Record # 2 of 30"

# DELVRAN.EXE, a script here, runs and the screen comes back.
printf '#!/bin/sh\ntouch delvran-ran\n' >"$work/board/DELVRAN.EXE"
chmod +x "$work/board/DELVRAN.EXE"
tmux_ send-keys -t t n
wait_until test -f "$work/board/delvran-ran" || fail "DELVRAN.EXE did not run"
wait_for "Esc = Exit  PgDn,BackSpace"
tmux_ send-keys -t t Home
wait_for "User Record # 1 of 30"

tmux_ send-keys -t t Escape
check_restored 0
cmp -s "$work/board/USER.LOG" "$work/USER.LOG.before" || fail "browsing and listing changed USER.LOG"

start_korva
tmux_ send-keys -t t Escape
wait_for "User Record # 1 of 30"
kill -TERM "$(cat "$work/pid")"
check_restored 143

# Without a terminal an interactive run says so and fails.
if out=$(cd "$work/board" && "$korva" </dev/null 2>&1 >/dev/null); then
  fail "korva without a terminal succeeded"
fi
grep -q "needs a terminal" <<<"$out" || fail "no clear message without a terminal: $out"

# The unattended listing from a script: no terminal at all, status 0, the listing made.
rm -f "$work/board/KORVA.LOG"
status=0
(cd "$work/board" && "$korva" /FILE </dev/null >"$work/batch.out" 2>"$work/batch.err") || status=$?
[ "$status" = 0 ] || fail "korva /FILE ended with $status: $(cat "$work/batch.err")"
grep -q " Done." "$work/batch.out" || fail "no Done. from korva /FILE"
grep -q "Total Number Of Users in Log:  30" "$work/board/KORVA.LOG" || fail "korva /FILE made no listing"
# ... and with a printer that fails, a non-zero status and the reason on standard error.
status=0
(cd "$work/board" && KORVA_LPT2='|exit 1' "$korva" /LPT2 </dev/null >/dev/null 2>"$work/batch.err") || status=$?
[ "$status" != 0 ] || fail "a failed unattended listing ended with status 0"
grep -q "Device Fault" "$work/batch.err" || fail "no reason on standard error: $(cat "$work/batch.err")"

echo "1 passed, 0 failed"
