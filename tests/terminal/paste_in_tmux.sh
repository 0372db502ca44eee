#!/usr/bin/env bash
# A bracketed paste from tmux (paste-buffer -p, which brackets only when the program asked for
# it): on the record screen it does nothing; into Last Name it types the field's 25 characters
# and nothing reaches Password, Calling From or the browse commands.
# usage: paste_in_tmux.sh KORVA MAKE_DEMO_BOARD
set -euo pipefail
korva=$1
make_board=$2
source "$(dirname "$0")/tmux_lib.sh"

"$make_board" "$work/board" 20 5 >/dev/null
cp "$work/board/USER.LOG" "$work/before.log"
# 80 characters: 25 for the field, then what would add a user, open the shell and leave.
text="Pastedname-Longfellow-XYZ+aNd"$'\\'"nEDTab$(printf 'q%.0s' $(seq 44))"
[ ${#text} -eq 80 ] || fail "the paste is ${#text} characters"
record() { # the bytes of record 1 from offset $1, $2 of them
  python3 -c 'import sys; d = open(sys.argv[1], "rb").read(); print(d[int(sys.argv[2]):int(sys.argv[2]) + int(sys.argv[3])])' \
    "$work/board/USER.LOG" "$1" "$2"
}
paste() {
  tmux_ set-buffer -- "$text"
  tmux_ paste-buffer -p -t t
}

tmux_ -f /dev/null new-session -d -s t -x 80 -y 25 \
  "cd $work/board && env -i$keep_env PATH=$PATH HOME=$work TERM=tmux-256color LANG=C.UTF-8 SHELL=/bin/sh \
   $korva; echo ended \$?; $until_the_test_ends"
wait_for "Hit Any Key To Continue."
tmux_ send-keys -t t x
wait_for "User Record # 1 of 20"

# On the record screen: nothing happens; a key typed afterwards still acts.
paste
tmux_ send-keys -t t Enter
wait_for "User Record # 2 of 20"
tmux_ send-keys -t t BSpace
wait_for "User Record # 1 of 20"
cmp -s "$work/before.log" "$work/board/USER.LOG" || fail "the paste on the record screen changed USER.LOG"
tmux_ capture-pane -p -t t | grep -qF "Type EXIT" && fail "the paste on the record screen opened the shell"

# Into Last Name: the editor's reminder, First Name kept, then the paste.
# Keys and the paste are taken in the order they came.
tmux_ send-keys -t t e
wait_for "You may NOT change"
tmux_ send-keys -t t x
wait_gone "You may NOT change"
tmux_ send-keys -t t Enter
paste
wait_for "${text:0:25}"
for _ in 1 2 3 4 5 6 7; do tmux_ send-keys -t t Enter; done
wait_for "Updated"
tmux_ send-keys -t t Escape
wait_for "ended 0"

[ "$(record 38 26)" = "$(python3 -c 'import sys; print((sys.argv[1][:25] + "\r").encode())' "$text")" ] ||
  fail "Last Name holds $(record 38 26)"
before_rest=$(python3 -c 'import sys; d = open(sys.argv[1], "rb").read(); print(d[64:115], len(d))' "$work/before.log")
after_rest=$(python3 -c 'import sys; d = open(sys.argv[1], "rb").read(); print(d[64:115], len(d))' "$work/board/USER.LOG")
[ "$before_rest" = "$after_rest" ] || fail "Password, Calling From or the log's size changed: $after_rest"
echo "1 passed, 0 failed"
