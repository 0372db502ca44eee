#!/usr/bin/env bash
# The files the real korva creates: under umask 000 those that hold passwords are the owner's
# only; a USER.LOG that is a link to nowhere is not created at the link's target; SIGKILL during
# the start-up copy of a large log leaves no temporary and the previous USER.SOL whole, and the
# next start makes the copy, complete by the time it ends.
# usage: created_files_in_tmux.sh KORVA MAKE_DEMO_BOARD
set -euo pipefail
korva=$1
make_board=$2
source "$(dirname "$0")/tmux_lib.sh"

mode() { stat -L -c %a "$1"; }
no_temporaries() {
  leftover=$(find "$work/board" -name '*.korva-*')
  [ -z "$leftover" ] || fail "$1: temporaries left: $leftover"
}
# Starts korva in the board under umask 000 on a fresh server; its pid is in $work/pid.
start_korva() {
  rm -f "$work/pid"
  new_server
  tmux_ -f /dev/null new-session -d -s t -x 100 -y 30 \
    "cd $work/board && umask 000 && env -i$keep_env PATH=$PATH HOME=$work TERM=xterm-256color LANG=C.UTF-8 \
     sh -c 'echo \$\$ >$work/pid; exec $korva $*'; $until_the_test_ends"
  wait_file "$work/pid"
}
type_answers() {
  for answer in "$@"; do
    [ -n "$answer" ] && tmux_ send-keys -t t -l "$answer"
    tmux_ send-keys -t t Enter
  done
}
passed=0

# A new log and its files under umask 000.
mkdir -p "$work/board"
start_korva
wait_for "Create new LOG file (y/N)?"
tmux_ send-keys -t t y Enter
wait_for "Hit Any Key To Continue."
tmux_ send-keys -t t x
type_answers ANN LEE SECRET Akron "" "" "" "" ""
wait_for "User Record # 1 of 1"
tmux_ send-keys -t t Escape
wait_gone "User Record"
[ "$(mode "$work/board/USER.LOG")" = 600 ] || fail "a new USER.LOG is $(mode "$work/board/USER.LOG")"
for run in 1 2; do
  (cd "$work/board" && umask 000 && "$korva" /FILE >/dev/null) || fail "korva /FILE failed"
done
[ "$(mode "$work/board/KORVA.LOG")" = 600 ] || fail "KORVA.LOG is $(mode "$work/board/KORVA.LOG")"
[ "$(mode "$work/board/KORVALOG.SOL")" = 600 ] || fail "KORVALOG.SOL is $(mode "$work/board/KORVALOG.SOL")"
start_korva
wait_for "Hit Any Key To Continue."
tmux_ send-keys -t t x Escape
wait_gone "User Record"
[ "$(mode "$work/board/USER.SOL")" = 600 ] || fail "USER.SOL is $(mode "$work/board/USER.SOL")"
cmp -s "$work/board/USER.SOL" "$work/board/USER.LOG" || fail "USER.SOL is not USER.LOG"
no_temporaries "a start"
passed=$((passed + 1))

# USER.LOG as a link to a file that does not exist, outside the board.
rm -rf "$work/board" && mkdir -p "$work/board" "$work/outside"
ln -s "$work/outside/USER.LOG" "$work/board/USER.LOG"
start_korva
wait_for "Create new LOG file (y/N)?"
tmux_ send-keys -t t y Enter
wait_for "File Already Exists"
[ -e "$work/outside/USER.LOG" ] && fail "USER.LOG was created at the link's target"
[ -L "$work/board/USER.LOG" ] || fail "the link was replaced"
passed=$((passed + 1))

# SIGKILL and SIGTERM during the start-up copy of a log of 600 MB, sent once the copy's
# temporary is seen; each start also finds a temporary that a run killed earlier left.
rm -rf "$work/board"
"$make_board" "$work/board" 100000 4 >/dev/null
(cd "$work/board" && for _ in $(seq 29); do tail -c +201 USER.LOG | head -c 19999800; done) \
  >>"$work/board/USER.LOG.more"
cat "$work/board/USER.LOG.more" >>"$work/board/USER.LOG" && rm "$work/board/USER.LOG.more"
for sig in KILL TERM; do
  printf 'old copy' >"$work/board/USER.SOL"
  printf 'pw' >"$work/board/USER.SOL.korva-Zz9Zz9"
  start_korva
  pid=$(cat "$work/pid")
  temporary=
  end=$((SECONDS + wait_limit))
  while [ "$SECONDS" -le "$end" ]; do
    for fd in /proc/"$pid"/fd/*; do
      # The planted temporary is opened too, to see whether a run still uses it.
      case $(readlink "$fd" 2>/dev/null) in
        *USER.SOL.korva-Zz9Zz9*) ;;
        "$work/board/#"* | *USER.SOL.korva-*) temporary=$fd && break 2 ;;
      esac
    done
    sleep 0.005
  done
  [ -n "$temporary" ] || fail "the start-up copy was never seen"
  temporary_mode=$(stat -L -c %a "$temporary")
  kill -"$sig" "$pid"
  wait_until eval "! kill -0 $pid 2>/dev/null" || fail "korva did not end on SIG$sig"
  [ "$temporary_mode" = 600 ] || fail "the copy's temporary is $temporary_mode"
  [ "$(cat "$work/board/USER.SOL")" = "old copy" ] || fail "USER.SOL changed by the copy ended by SIG$sig"
  no_temporaries "SIG$sig during the copy"
done
# The next start: the first screen while the copy is made, the copy complete when korva ends.
start_korva
wait_for "Hit Any Key To Continue."
pid=$(cat "$work/pid")
tmux_ send-keys -t t x Escape
wait_until eval "! kill -0 $pid 2>/dev/null" || fail "korva did not end after Esc"
cmp -s "$work/board/USER.SOL" "$work/board/USER.LOG" || fail "the next start made no whole USER.SOL"
no_temporaries "the next start"
passed=$((passed + 1))
echo "$passed passed, 0 failed"
