#!/usr/bin/env bash
# GNU screen as it comes (the alternate screen ignored) and tmux with TERM=vt220 in the pane (no
# alternate screen) keep what a whole-screen clear erases in their history. After every way out
# of KORVA (Esc, the shell, DELVRAN.EXE, SIGTERM, SIGHUP, the fatal box) and after a repaint for
# a resize, the history holds no password; the shell and DELVRAN.EXE find none there either.
# usage: history_in_multiplexers.sh KORVA MAKE_DEMO_BOARD
set -euo pipefail
korva=$1
make_board=$2
if ! command -v screen >/dev/null; then
  echo "SKIP: GNU screen is not installed (scripts/install-deps installs it)"
  exit 77
fi
source "$(dirname "$0")/tmux_lib.sh"
# A GNU screen whose terminal went away detaches and lives on: it is ended too.
quit_screen() { SCREENDIR=$work/screens screen -S "korva-$$" -X quit >/dev/null 2>&1 || true; }
trap 'quit_screen; cleanup' EXIT

"$make_board" "$work/board" 20 5 >/dev/null
cp -r "$work/board" "$work/bad-board"
printf '\001\000' | dd of="$work/bad-board/USER.LOG" conv=notrunc status=none  # version 1
cat >"$work/board/DELVRAN.EXE" <<'TOOL'
#!/bin/sh
echo DELVRAN.EXE runs
read answer
TOOL
chmod +x "$work/board/DELVRAN.EXE"
# The password of record 1, the first one shown.
password=$(python3 -c 'import sys; print(open(sys.argv[1], "rb").read()[64:90].split(b"\r")[0].decode())' \
  "$work/board/USER.LOG")
[ ${#password} -ge 4 ] || fail "no password in record 1"
mkdir -m 700 "$work/screens"
# Without autodetach the session ends with its terminal: a test that is killed leaves none.
printf 'startup_message off\nautodetach off\n' >"$work/screenrc"

# A fresh multiplexer for each way out: GNU screen in a tmux pane, or tmux itself.
start() {
  new_server
  case $1 in
  screen)
    tmux_ -f /dev/null new-session -d -s t -x 80 -y 25 \
      "cd $work && env -i$keep_env PATH=$PATH HOME=$work TERM=xterm-256color LANG=C.UTF-8 \
       SCREENDIR=$work/screens SHELL=/bin/sh PS1='$ ' screen -c $work/screenrc -S korva-$$ /bin/sh"
    inner_term=screen
    ;;
  vt220)
    tmux_ -f /dev/null new-session -d -s t -x 80 -y 25 \
      "cd $work && env -i$keep_env PATH=$PATH HOME=$work TERM=vt220 LANG=C.UTF-8 SHELL=/bin/sh PS1='$ ' /bin/sh"
    inner_term=vt220
    ;;
  esac
  wait_for '$'
}
stop() {
  [ "$1" = screen ] && quit_screen
  tmux_ kill-server 2>/dev/null || true
}
# What the multiplexer keeps: its history and the screen.
history() {
  if [ "$1" = screen ]; then
    rm -f "$work/hardcopy"
    SCREENDIR=$work/screens screen -S "korva-$$" -X hardcopy -h "$work/hardcopy"
    wait_file "$work/hardcopy"
    cat "$work/hardcopy"
  else
    tmux_ capture-pane -p -S -2000 -t t
  fi
}
# The history after the way out: it shows that text (proof that it was read), and no password.
no_password() {
  local kind=$1 what=$2 shows=$3 kept
  kept=$(history "$kind")
  grep -qF -- "$shows" <<<"$kept" || fail "$kind, $what: the history does not show '$shows'"
  if grep -qF -- "$password" <<<"$kept"; then
    echo "--- history ---"
    echo "$kept"
    fail "$kind, $what: the password is in the history"
  fi
}
run() {
  local dir=$1
  rm -f "$work/pid"
  tmux_ send-keys -t t "cd $dir && TERM=$inner_term sh -c 'echo \$\$ >$work/pid; exec $korva'; echo ended \$?" Enter
  wait_file "$work/pid"
}
record_shown() {
  wait_for "Hit Any Key To Continue."
  tmux_ send-keys -t t x
  wait_for "$password"
}

for kind in screen vt220; do
  for way in Esc resize shell DELVRAN.EXE SIGTERM SIGHUP "the fatal box"; do
    start "$kind"
    if [ "$way" = "the fatal box" ]; then
      run "$work/bad-board"
      wait_for "Incorrect Log File"
      tmux_ send-keys -t t x
    else
      run "$work/board"
      record_shown
      case $way in
      Esc) tmux_ send-keys -t t Escape ;;
      resize)
        # The repaint for the new size clears the screen while the record is on it.
        tmux_ resize-window -t t -x 90 -y 30
        wait_for "$password"
        tmux_ resize-window -t t -x 80 -y 25
        wait_for "$password"
        tmux_ send-keys -t t Escape
        ;;
      shell)
        tmux_ send-keys -t t D
        wait_for "Type EXIT"
        no_password "$kind" "in the shell" "Type EXIT"
        tmux_ send-keys -t t exit Enter
        wait_for "$password"
        tmux_ send-keys -t t Escape
        ;;
      DELVRAN.EXE)
        tmux_ send-keys -t t n
        wait_for "DELVRAN.EXE runs"
        no_password "$kind" "in DELVRAN.EXE" "DELVRAN.EXE runs"
        tmux_ send-keys -t t Enter
        wait_for "$password"
        tmux_ send-keys -t t Escape
        ;;
      SIGTERM) kill -TERM "$(cat "$work/pid")" ;;
      SIGHUP) kill -HUP "$(cat "$work/pid")" ;;
      esac
    fi
    wait_for "ended "
    no_password "$kind" "after $way" "ended "
    stop "$kind"
  done
done

echo "1 passed, 0 failed"
