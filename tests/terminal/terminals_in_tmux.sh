#!/usr/bin/env bash
# KORVA on different terminals (tmux): 8 colours, NO_COLOR, no UTF-8 (the line drawing set), ASCII
# by choice, a resize under a box, keys typed while the terminal is too small, tmux's status line
# in an 80x24 window, Ctrl+Z and fg, a lost terminal, and a terminal that cannot show the screen.
# usage: terminals_in_tmux.sh KORVA MAKE_DEMO_BOARD
set -euo pipefail
korva=$1
make_board=$2
source "$(dirname "$0")/tmux_lib.sh"

# A fresh session whose shell runs with the given environment, in the board's directory.
session() {
  new_server
  tmux_ -f /dev/null new-session -d -s t -x 100 -y 30 \
    "cd $work/board && env -i$keep_env PATH=$PATH HOME=$work HISTFILE=/dev/null $* PS1=ready-$$: \
     bash --norc --noprofile -i"
  tmux_ set-option -t t remain-on-exit on >/dev/null
  wait_for "ready-$$:"
}
start() {
  rm -f "$work/status" "$work/stty.after"
  tmux_ send-keys -t t "bash $work/run.sh" Enter
  wait_for "Hit Any Key To Continue."
  tmux_ send-keys -t t x
  wait_for "User Record # 1 of 20"
}
restored() {
  wait_file "$work/status"
  wait_file "$work/stty.after"
  cmp -s "$work/stty.before" "$work/stty.after" || fail "terminal modes not restored"
  [ "$(tmux_ display -p -t t '#{alternate_on}')" = 0 ] || fail "still on the alternate screen"
}

"$make_board" "$work/board" 20 5 >/dev/null
cat >"$work/run.sh" <<SCRIPT
stty -g >"$work/stty.before"
"$korva"
echo \$? >"$work/status"
stty -g >"$work/stty.after"
SCRIPT

# 8 colours: the bright highlight of SysOp shows as bold.
session TERM=xterm LANG=C.UTF-8
start
tmux_ capture-pane -e -p -t t | grep "User Level" | grep -qF $'\e[1mSysOp' || fail "no bold SysOp on 8 colours"
tmux_ send-keys -t t Escape
restored

# NO_COLOR: no colours at all; the status line is reverse video.
session TERM=xterm-256color LANG=C.UTF-8 NO_COLOR=1
start
colours=$(tmux_ capture-pane -e -p -t t | grep -cE $'\e\\[[0-9;]*(3[0-7]|4[0-7]|9[0-7]|38;|48;)' || true)
[ "$colours" = 0 ] || fail "colours shown under NO_COLOR"
tmux_ capture-pane -e -p -t t | head -1 | grep -qF $'\e[7m' || fail "the status line is not reverse"
tmux_ send-keys -t t Escape
restored

# KORVA_GLYPHS=ascii: ASCII stand-ins for frames and arrows, whatever the locale.
session TERM=xterm-256color LANG=C.UTF-8 KORVA_GLYPHS=ascii
start
wait_for "| Esc = Exit  PgDn,BackSpace or v = Prev  PgUp,Enter or ^ = Next  A or + = Add |"
tmux_ capture-pane -p -t t | grep -q '^+-----' || fail "no ASCII frame"
tmux_ capture-pane -p -t t | LC_ALL=C grep -q $'[\x80-\xff]' && fail "bytes above 127 for KORVA_GLYPHS=ascii"
tmux_ send-keys -t t Escape
restored

# No UTF-8: the frames in the terminal's line drawing set (tmux shows its cells in their letters
# and the set's switches), the arrows in ASCII, nothing above 127.
session TERM=xterm-256color LANG=C LC_ALL=C
start
wait_for "x Esc = Exit  PgDn,BackSpace or v = Prev  PgUp,Enter or ^ = Next  A or + = Add x"
tmux_ capture-pane -p -t t | grep -q '^lqqqqq' || fail "no frame in the line drawing set"
tmux_ capture-pane -e -p -t t | grep -q $'\x0e' || fail "the line drawing set is not switched on"
tmux_ capture-pane -p -t t | LC_ALL=C grep -q $'[\x80-\xff]' && fail "bytes above 127 on a non-UTF-8 terminal"

# A resize while a box is up repaints the box and the screen.
tmux_ send-keys -t t V
wait_for "User Log File Version # 2"
tmux_ send-keys -R -t t  # the pane is blank until KORVA repaints
tmux_ resize-window -t t -x 90 -y 26
wait_for "User Log File Version # 2"
wait_for "User Record # 1 of 20"
tmux_ send-keys -t t k
wait_gone "User Log File Version"

# Keys typed while the terminal is too small are dropped: Del, y, Enter delete nobody.
tmux_ resize-window -t t -x 70 -y 20
wait_for "KORVA needs a terminal of at least 80 columns and 24 rows."
wait_for "This one has 70 columns and 20 rows: please enlarge it."
for key in DC y Enter; do
  tmux_ send-keys -t t "$key"
  wait_keys_read
done
tmux_ resize-window -t t -x 100 -y 30
wait_for "User Record # 1 of 20"
# The version box comes after every key before it: a delete box they opened would take its key.
tmux_ send-keys -t t V
wait_for "User Log File Version # 2"
shows "(y/N)?" && fail "a key typed while too small opened the delete box"
grep -q "DELETED" "$work/board/Node.Log" && fail "keys typed while too small deleted a user"
tmux_ send-keys -t t k
wait_gone "User Log File Version"

# Ctrl+Z gives the terminal back to the shell; fg brings KORVA back, repainted.
tmux_ send-keys -t t C-z
wait_until eval '[ "$(tmux_ display -p -t t "#{alternate_on}")" = 0 ]' || fail "Ctrl+Z kept the full screen"
tmux_ send-keys -t t "fg" Enter
wait_for "User Record # 1 of 20"
tmux_ send-keys -t t PageUp
wait_for "User Record # 2 of 20"
tmux_ send-keys -t t Escape
restored

# tmux in an 80x24 window (here a pane of another tmux): its status line leaves 23 rows, and the
# notice says what to do.
new_server
tmux_ -f /dev/null new-session -d -s t -x 80 -y 24 \
  "cd $work/board && env -i$keep_env PATH=$PATH HOME=$work TERM=tmux-256color LANG=C.UTF-8 TMUX=\$TMUX \
   $korva; $until_the_test_ends"
servers=$((servers + 1))
outer="$sock_base-$servers"
tmux -L "$outer" -f /dev/null new-session -d -s o -x 80 -y 24 "env -u TMUX tmux -L $sock attach -t t"
tmux -L "$outer" run-shell -b "tail --pid=$$ -f /dev/null; tmux -L '$outer' kill-server"
wait_for "This one has 80 columns and 23 rows: please enlarge it."
wait_for "In tmux the status line takes a row: make the window larger,"
wait_for "or turn the status line off (Ctrl+B, then :set status off)."
tmux_ set-option -t t status off
wait_for "Hit Any Key To Continue."
tmux_ send-keys -t t x
wait_for "User Record # 1 of 20"
tmux_ send-keys -t t Escape
tmux -L "$outer" kill-server 2>/dev/null || true

# A lost terminal (SIGHUP) after an edit: KORVA ends, the edit is kept, the files are whole.
session TERM=xterm-256color LANG=C.UTF-8
start
tmux_ send-keys -t t PageUp e x
wait_for "First Name :"
tmux_ send-keys -t t Enter HANGUP Enter
wait_for "User Password :"
pid=$(pgrep -n -f "^$korva\$")
kill -HUP "$pid"
wait_ended "$pid"
restored
dd if="$work/board/USER.LOG" bs=1 skip=238 count=6 status=none | grep -q "HANGUP" || fail "the edit was lost"
[ $(( $(stat -c %s "$work/board/USER.LOG") % 200 )) = 0 ] || fail "USER.LOG is not whole records"
[ $(( $(stat -c %s "$work/board/Node.Log") % 80 )) = 0 ] || fail "Node.Log is not whole records"

# A shell that cannot start brings the record screen back.
session TERM=xterm-256color LANG=C.UTF-8 SHELL=/no/such/shell
start
tmux_ send-keys -t t d
wait_for "User Record # 1 of 20"
wait_for "Esc = Exit  D or"
tmux_ send-keys -t t PageUp
wait_for "User Record # 2 of 20"
tmux_ send-keys -t t Escape
restored

# Terminals that cannot show the screen: a clear error, no screen. (A type without a terminfo
# entry runs on the built-in set: terminal_reports.py.)
for term in dumb; do
  status=0
  out=$(cd "$work/board" && script -qec "env TERM=$term $korva" /dev/null 2>&1) || status=$?
  [ "$status" != 0 ] || fail "TERM=$term: korva succeeded"
  grep -q "korva: the terminal type $term" <<<"$out" || fail "TERM=$term: no clear error: $out"
  grep -qF $'\e[?1049h' <<<"$out" && fail "TERM=$term: the full screen was entered"
done

echo "1 passed, 0 failed"
