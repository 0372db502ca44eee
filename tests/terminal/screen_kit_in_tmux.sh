#!/usr/bin/env bash
# The screen kit on a real terminal (tmux): frame and light-shade glyphs, the input field's
# fill, typing and erasing.
# usage: screen_kit_in_tmux.sh SCREEN_PROBE
set -euo pipefail
probe=$1
source "$(dirname "$0")/tmux_lib.sh"

tmux_ -f /dev/null new-session -d -s t -x 90 -y 26 \
  "env -i$keep_env TERM=xterm-256color LANG=C.UTF-8 bash --norc --noprofile -c \
     '$probe $work/out 2>$work/err; echo probe-ended-\$?; $until_the_test_ends'"
wait_for "┌[Probe]"
wait_for "│  DEFAULT░░░ "
tmux_ send-keys -t t a b BSpace
wait_for "│  a░FAULT░░░ "
screen=$(tmux_ capture-pane -p -t t)
grep -q "^      ░░│" <<<"$screen" || fail "no light-shade shadow beside the box"
grep -q "^      ░░└───" <<<"$screen" || fail "no light-shade shadow beside the bottom frame"
grep -q "^      ░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░$" <<<"$screen" || fail "no shadow row"
tmux_ send-keys -t t Enter
wait_for "probe-ended-0"
[ "$(cat "$work/out")" = "typed: a" ] || fail "probe said: $(cat "$work/out" "$work/err")"
echo "1 passed, 0 failed"
