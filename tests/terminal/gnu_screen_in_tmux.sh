#!/usr/bin/env bash
# KORVA in GNU screen as it comes (altscreen off: the alternate screen is ignored), in tmux:
# after Esc, SIGTERM, the fatal box, and the shell with a DELVRAN.EXE that leaves red, nothing of
# KORVA or of those programs is left on the screen, in the terminal's default colours.
# usage: gnu_screen_in_tmux.sh KORVA MAKE_DEMO_BOARD
set -euo pipefail
korva=$1
make_board=$2
if ! command -v screen >/dev/null; then
  echo "SKIP: GNU screen is not installed (scripts/install-deps installs it when run as root)"
  exit 77
fi
source "$(dirname "$0")/tmux_lib.sh"

"$make_board" "$work/board" 20 5 >/dev/null
cp -r "$work/board" "$work/bad-board"
printf '\001\000' | dd of="$work/bad-board/USER.LOG" conv=notrunc status=none  # version 1
cat >"$work/board/DELVRAN.EXE" <<'TOOL'
#!/bin/sh
printf '\033[31m'
echo DELVRAN.EXE runs
read answer
TOOL
chmod +x "$work/board/DELVRAN.EXE"
mkdir -m 700 "$work/screens"
# Without autodetach the session ends with its terminal: a test that is killed leaves none.
printf 'startup_message off\nautodetach off\n' >"$work/screenrc"
tmux_ -f /dev/null new-session -d -s t -x 80 -y 25 \
  "cd $work/board && env -i$keep_env PATH=$PATH HOME=$work TERM=xterm-256color LANG=C.UTF-8 \
   SCREENDIR=$work/screens SHELL=/bin/sh PS1='ready$ ' screen -c $work/screenrc -S korva-test /bin/sh"
wait_for 'ready$'

# Runs korva in the directory given, then the keys; after it ends, the screen must hold only the
# shell's line that follows it, in the default colours, and korva's status must be the one given.
run() {
  local dir=$1
  rm -f "$work/pid"
  tmux_ send-keys -t t "clear; cd $dir && sh -c 'echo \$\$ >$work/pid; exec $korva'; echo ended \$?" Enter
}
given_back() {
  local what=$1 wanted=$2
  wait_for "ended "
  wait_until eval '[ "$(tmux_ capture-pane -p -t t | grep -v "^$" | tail -1)" = "ready\$" ]' ||
    fail "after $what: no prompt after korva"
  local pane status
  pane=$(tmux_ capture-pane -p -t t)
  status=$(sed -n 's/^ended \([0-9]*\)$/\1/p' <<<"$pane")
  [ "$status" = "$wanted" ] || fail "after $what: korva ended with status '$status', wanted $wanted"
  for text in "User Record #" "Esc = Exit" "Hit Any Key" "$password" "Type EXIT" \
    "DELVRAN.EXE runs"; do
    grep -qF -- "$text" <<<"$pane" && fail "after $what: '$text' is left on the screen"
  done
  # Above the shell's line only the shell's note of a signal and KORVA's message on standard
  # error: the screen was cleared, the cursor left at the top.
  awk '/^ended /{exit} {print}' <<<"$pane" | grep -qvE "^(Terminated|korva: .*)$" &&
    fail "after $what: the screen was not cleared"
  tmux_ capture-pane -e -p -t t | grep -qE $'\e\\[[0-9;]*(3[0-7]|4[0-7]|9[0-7]|38;|48;)' &&
    fail "after $what: colours are left"
  tmux_ send-keys -t t clear Enter
  wait_gone "ended "
}

run "$work/board"
wait_for "Hit Any Key To Continue."
tmux_ send-keys -t t x
wait_for "User Record # 1 of 20"
password=$(tmux_ capture-pane -p -t t | sed -n 's/^ *User Password :  *\([^ ]*\).*/\1/p')
[ -n "$password" ] || fail "no password on the record screen"
tmux_ send-keys -t t Escape
given_back "Esc" 0

run "$work/board"
wait_for "Hit Any Key To Continue."
tmux_ send-keys -t t x
wait_for "$password"
kill -TERM "$(cat "$work/pid")"
given_back "SIGTERM" 143

run "$work/bad-board"
wait_for "Incorrect Log File"
tmux_ send-keys -t t x
given_back "the fatal box" 1

run "$work/board"
wait_for "Hit Any Key To Continue."
tmux_ send-keys -t t x
wait_for "$password"
tmux_ send-keys -t t D
wait_for "Type EXIT"
tmux_ send-keys -t t exit Enter
wait_for "$password"
tmux_ send-keys -t t n
wait_for "DELVRAN.EXE runs"
tmux_ send-keys -t t Enter
wait_for "$password"
tmux_ send-keys -t t Escape
given_back "the shell and DELVRAN.EXE" 0

echo "1 passed, 0 failed"
