#!/usr/bin/env bash
# SIGTERM, SIGHUP and SIGKILL at random moments of a tag run over a large log: USER.LOG stays
# whole records, each as before or with only its deletion flag changed; after SIGTERM and
# SIGHUP the terminal is given back and Node.Log is whole records.
# usage: signals_in_tmux.sh KORVA MAKE_DEMO_BOARD CHECK_TAGGED_LOG [RECORDS]
set -euo pipefail
korva=$1
make_board=$2
check=$3
records=${4:-300000}
source "$(dirname "$0")/tmux_lib.sh"

"$make_board" "$work/board" "$records" 9 >/dev/null
cp "$work/board/USER.LOG" "$work/USER.LOG.orig"
cat >"$work/run.sh" <<SCRIPT
stty -g >"$work/stty.before"
echo \$\$ >"$work/pid"
exec "$korva"
SCRIPT

RANDOM=$$
sent=0
in_run=0
for sig in TERM HUP KILL TERM HUP KILL; do
  cp "$work/USER.LOG.orig" "$work/board/USER.LOG"
  rm -f "$work/board/Node.Log" "$work/pid" "$work/stty.before"
  new_server
  tmux_ -f /dev/null new-session -d -s t -x 100 -y 30 \
    "cd $work/board && env -i$keep_env PATH=$PATH HOME=$work TERM=xterm-256color LANG=C.UTF-8 \
     bash $work/run.sh; $until_the_test_ends"
  wait_for "Hit Any Key To Continue."
  tmux_ send-keys -t t x
  wait_for "User Record # 1 of $records"
  tmux_ send-keys -t t Tab
  wait_for "Number Of Times On Or Less:"
  # Every user below security level 994: a run that writes many marks, a fraction of a second
  # long now that it reads and writes in blocks, so the signal follows the key that starts it
  # without waiting for the screen.
  tmux_ send-keys -t t 9999 Enter
  wait_for "Are you Sure (y/N)?"
  tmux_ send-keys -t t y Enter
  sleep "0.$(printf '%03d' $((RANDOM % 120)))"
  pid=$(cat "$work/pid")
  kill -"$sig" "$pid"
  wait_until eval "! kill -0 $pid 2>/dev/null" || fail "korva did not end on SIG$sig"
  sent=$((sent + 1))
  # The activity line comes after the run: without it, the signal came in the middle.
  grep -q "Tagged" "$work/board/Node.Log" 2>/dev/null || in_run=$((in_run + 1))
  result=$("$check" "$work/USER.LOG.orig" "$work/board/USER.LOG") || fail "after SIG$sig: $result"
  echo "SIG$sig: $result"
  if [ "$sig" != KILL ]; then
    [ "$(tmux_ display -p -t t '#{alternate_on}')" = 0 ] || fail "SIG$sig left the alternate screen on"
    modes=$(stty -g <"$(tmux_ display -p -t t '#{pane_tty}')")
    [ "$modes" = "$(cat "$work/stty.before")" ] || fail "SIG$sig left the terminal's modes changed"
    size=$(stat -c %s "$work/board/Node.Log")
    [ $((size % 80)) = 0 ] || fail "after SIG$sig Node.Log is $size bytes"
  fi
  tmux_ kill-server 2>/dev/null || true
done
echo "signals sent: $sent, $in_run of them in the middle of the run"
[ "$in_run" -gt 0 ] || fail "every signal came after the tag run had ended"
echo "1 passed, 0 failed"
