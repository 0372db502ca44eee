#!/usr/bin/env bash
# Keys as tmux sends them: the keypad in application mode types its digits, + * and Enter; Alt
# with a letter is one key that does nothing, in the browse loop and in a prompt; so are Ctrl
# with the cursor keys; Shift with one is the plain key.
# usage: keys_in_tmux.sh KORVA MAKE_DEMO_BOARD
set -euo pipefail
korva=$1
make_board=$2
source "$(dirname "$0")/tmux_lib.sh"

"$make_board" "$work/board" 20 5 >/dev/null
cp "$work/board/USER.LOG" "$work/USER.LOG.before"
tmux_ -f /dev/null new-session -d -s t -x 100 -y 30 \
  "cd $work/board && env -i$keep_env PATH=$PATH HOME=$work TERM=xterm-256color LANG=C.UTF-8 $korva; \
   echo korva-ended; $until_the_test_ends"
wait_for "Hit Any Key To Continue."
tmux_ send-keys -t t x
wait_for "User Record # 1 of 20"

# Alt+X, Alt+B and Alt+1 are no keys of the loop: Esc would have ended the program, and the
# key after them would not have been taken.
tmux_ send-keys -t t M-x M-b M-1 KPEnter
wait_for "User Record # 2 of 20"
shows korva-ended && fail "Alt+X ended korva"

# Ctrl with PgUp, End, Left, Home, PgDn or Right is a key of its own that no command has; Shift
# with Up is Up. The version box comes after every key before it: the record under it is the
# one they left.
tmux_ send-keys -t t C-PageUp C-End C-Left C-Home C-PageDown C-Right V
wait_for "User Log File Version"
shows "User Record # 2 of 20" || fail "a Ctrl key moved to another record"
shows "Choice >" && fail "a Ctrl key started a search"
tmux_ send-keys -t t k
wait_gone "User Log File Version"
tmux_ send-keys -t t S-Up
wait_for "User Record # 3 of 20"

# In a prompt: Alt+B neither clears the line (as Esc does) nor types a b.
tmux_ send-keys -t t Tab
wait_for "Number Of Times On Or Less:"
tmux_ send-keys -t t KP1 M-b KP2
wait_for "Number Of Times On Or Less: 12"
tmux_ capture-pane -p -t t | grep -qF "Number Of Times On Or Less: 12b" && fail "Alt+B typed a b"
tmux_ send-keys -t t Enter
wait_for "Are you Sure (y/N)?"
tmux_ send-keys -t t Enter
wait_gone "Are you Sure (y/N)?"
tmux_ send-keys -t t x  # the key the tag command waits for after a no
wait_keys_read

# Keypad * prints, keypad + adds.
tmux_ send-keys -t t 'KP*'
wait_for "Print Log To"
tmux_ send-keys -t t q Enter
wait_gone "Print Log To"
tmux_ send-keys -t t 'KP+'
wait_for "User Record # 21 of 21"

tmux_ kill-server
echo "1 passed, 0 failed"
