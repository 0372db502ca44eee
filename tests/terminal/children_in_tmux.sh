#!/usr/bin/env bash
# The programs KORVA hands the terminal to. SIGTERM or SIGHUP while the shell or DELVRAN.EXE
# runs ends them too: no process and no temporary file is left. A DELVRAN.EXE without its
# execute bit, or a DOS program, does nothing.
# usage: children_in_tmux.sh KORVA MAKE_DEMO_BOARD
set -euo pipefail
korva=$1
make_board=$2
source "$(dirname "$0")/tmux_lib.sh"

"$make_board" "$work/board" 20 5 >/dev/null
mkdir "$work/tmp"
cat >"$work/run.sh" <<SCRIPT
stty -g >"$work/stty.before"
echo \$\$ >"$work/pid"
exec "$korva"
SCRIPT

start_korva() {
  rm -f "$work/pid" "$work/stty.before"
  new_server
  tmux_ -f /dev/null new-session -d -s t -x 100 -y 30 \
    "cd $work/board && env -i$keep_env PATH=$PATH HOME=$work TERM=xterm-256color LANG=C.UTF-8 \
     TMPDIR=$work/tmp SHELL=/bin/bash bash $work/run.sh; $until_the_test_ends"
  wait_for "Hit Any Key To Continue."
  tmux_ send-keys -t t x
  wait_for "User Record # 1 of 20"
  pid=$(cat "$work/pid")
}

# Waits until a process runs whose command line is exactly the text.
wait_for_process() { wait_until pgrep -xf -- "$1" >/dev/null || fail "no process: $1"; }

# After the signal: korva, its child and the child's children are gone, the temporary directory
# is empty and the terminal has its modes back.
check_nothing_left() {
  local what=$1 child=$2 grandchild=$3
  wait_until eval "! kill -0 $pid 2>/dev/null" || fail "$what: korva still runs"
  local took=$((($(date +%s%N) - sent_at) / 1000000))
  wait_until eval "! kill -0 $child 2>/dev/null" || fail "$what: korva's child $child still runs"
  pgrep -xf -- "$grandchild" >/dev/null && fail "$what: '$grandchild' still runs"
  left=$(ls -A "$work/tmp")
  [ -z "$left" ] || fail "$what: left in the temporary directory: $left"
  modes=$(stty -g <"$(tmux_ display -p -t t '#{pane_tty}')")
  [ "$modes" = "$(cat "$work/stty.before")" ] || fail "$what: the terminal's modes changed"
  echo "$what: korva ended after $took ms, nothing left"
  tmux_ kill-server 2>/dev/null || true
}

cases=0
for sig in TERM HUP; do
  # The shell, with a job of its own running.
  start_korva
  tmux_ send-keys -t t d
  wait_for "Type EXIT to return to KORVA(tm)"
  job="sleep 4$$1"
  tmux_ send-keys -t t "$job &" Enter
  wait_for_process "$job"
  # The rc file has no name another user could swap, in TMPDIR or anywhere.
  [ -z "$(ls -A "$work/tmp")" ] || fail "the shell's rc file has a name in TMPDIR"
  shell=$(pgrep -P "$pid")
  sent_at=$(date +%s%N)
  kill -"$sig" "$pid"
  check_nothing_left "SIG$sig during the shell" "$shell" "$job"
  cases=$((cases + 1))

  # DELVRAN.EXE, a script that runs a program of its own.
  job="sleep 4$$2"
  printf '#!/bin/sh\n%s\n' "$job" >"$work/board/DELVRAN.EXE"
  chmod +x "$work/board/DELVRAN.EXE"
  start_korva
  tmux_ send-keys -t t n
  wait_for_process "$job"
  tool=$(pgrep -P "$pid")
  sent_at=$(date +%s%N)
  kill -"$sig" "$pid"
  check_nothing_left "SIG$sig during DELVRAN.EXE" "$tool" "$job"
  rm "$work/board/DELVRAN.EXE"
  cases=$((cases + 1))
done

# EXIT in capitals leaves the shell (the rc file's alias), and leaves nothing behind.
start_korva
tmux_ send-keys -t t d
wait_for "Type EXIT to return to KORVA(tm)"
tmux_ send-keys -t t EXIT Enter
wait_for "User Record # 1 of 20"
[ -z "$(ls -A "$work/tmp")" ] || fail "EXIT left the shell's rc file"

# A DELVRAN.EXE that is no program of this machine does nothing at all: the command legend (which
# the excursion to the shell brought) stays on screen and nothing runs.
wait_for "Esc = Exit  D or"
for kind in script-without-execute-bit dos-program; do
  if [ "$kind" = dos-program ]; then
    printf 'MZ\x90\x00\x03\x00\ntouch delvran-ran\n' >"$work/board/DELVRAN.EXE"
    chmod +x "$work/board/DELVRAN.EXE"
  else
    printf 'touch delvran-ran\n' >"$work/board/DELVRAN.EXE"
    chmod -x "$work/board/DELVRAN.EXE"
  fi
  # The version box comes after n is done: a program it ran has ended by then.
  tmux_ send-keys -t t n V
  wait_for "User Log File Version"
  [ -e "$work/board/delvran-ran" ] && fail "a DELVRAN.EXE that is a $kind ran"
  shows "Esc = Exit  D or" || fail "n with a $kind changed the screen"
  tmux_ send-keys -t t k
  wait_gone "User Log File Version"
  cases=$((cases + 1))
done
tmux_ send-keys -t t Escape
wait_ended "$pid"

echo "cases: $cases"
echo "1 passed, 0 failed"
