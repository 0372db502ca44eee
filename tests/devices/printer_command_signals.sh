#!/usr/bin/env bash
# A signal that ends KORVA ends its printer command too: the command runs in a process group of
# its own, which would otherwise be left running with nobody to read from it. Unattended, for
# SIGTERM, SIGHUP and SIGINT; on the full screen in tmux, for SIGTERM.
# usage: printer_command_signals.sh KORVA MAKE_DEMO_BOARD
set -euo pipefail
set -m  # KORVA in a job of its own: SIGINT is not ignored there as in a plain background job
korva=$(realpath "$1")
make_board=$(realpath "$2")
source "$(dirname "$0")/../terminal/tmux_lib.sh"
command_pid=
end_command() {
  if [ -n "$command_pid" ]; then kill -KILL -- "-$command_pid" "$command_pid" 2>/dev/null || true; fi
}
trap 'end_command; cleanup' EXIT
# running PID: true while PID, or a process of the group PID, runs (an ended one that is not
# reaped yet does not count: its parent is gone, and reaping it is init's business).
running() {
  local stat fields
  for stat in /proc/[0-9]*/stat; do
    fields=$(cat "$stat" 2>/dev/null) || continue
    read -r -a fields <<<"${fields##*) }"  # state, parent, group, ...
    [ "${fields[0]}" != Z ] || continue
    [ "${fields[2]}" = "$1" ] || [ "${stat#/proc/}" = "$1/stat" ] && return 0
  done
  return 1
}
# gone PID: true once nothing of PID's group runs, within the wait limit.
gone() { wait_until eval "! running $1"; }
# Enough users that the listing fills the pipe of a command that reads nothing.
"$make_board" "$work/board" 2000 5 >/dev/null
cd "$work/board"

for sig in TERM HUP INT; do
  rm -f "$work/pid"
  KORVA_DEVICE_TIMEOUT=60 KORVA_LPT1="|echo \$\$ >'$work/pid'; exec sleep 1001" \
    "$korva" /LPT1 </dev/null >"$work/out" 2>"$work/err" &
  korva_pid=$!
  wait_file "$work/pid"
  command_pid=$(cat "$work/pid")
  wait_until input_pipe_full "$command_pid" || fail "$sig: the listing never filled the pipe"
  kill -0 "$korva_pid" 2>/dev/null || fail "$sig: KORVA ended before the signal"
  kill "-$sig" "$korva_pid"
  status=0
  wait "$korva_pid" 2>/dev/null || status=$?
  [ "$status" = $((128 + $(kill -l "$sig"))) ] || fail "SIG$sig: KORVA exited $status"
  gone "$command_pid" || fail "SIG$sig: the printer command $command_pid is left running"
  command_pid=
done
# On the full screen: the listing to LPT1 waits on the full pipe when SIGTERM comes.
cat >"$work/interactive.sh" <<SCRIPT
cd "$work/board"
echo \$\$ >"$work/korva_pid"
export KORVA_DEVICE_TIMEOUT=60 KORVA_LPT1="|echo \\\$\\\$ >'$work/pid'; exec sleep 1001"
exec "$korva" /NB
SCRIPT
rm -f "$work/pid"
tmux_ -f /dev/null new-session -d -s t -x 80 -y 25 \
  "env -i$keep_env TERM=screen-256color LANG=C.UTF-8 PATH=$PATH HOME=$work bash --norc --noprofile $work/interactive.sh"
wait_for "KORVA(tm) Version 1.81"
tmux_ send-keys -t t x
wait_for "User Record"
tmux_ send-keys -t t '*' d Enter Enter
wait_for "Printing User #"
wait_file "$work/pid"
command_pid=$(cat "$work/pid")
korva_pid=$(cat "$work/korva_pid")
wait_until input_pipe_full "$command_pid" || fail "full screen: the listing never filled the pipe"
kill -TERM "$korva_pid"
gone "$command_pid" || fail "full screen, SIGTERM: the printer command $command_pid is left running"
command_pid=
echo "passed"
