#!/usr/bin/env bash
# USER.LOG with company, on the real binary: a DELVRAN.EXE that packs the log into a new file,
# two KORVAs adding at once, the board counting a call while a password is edited, and tag and
# untag runs after the log shrank or grew outside KORVA. No update by anyone may be lost.
# usage: shared_log_in_tmux.sh KORVA MAKE_DEMO_BOARD
set -euo pipefail
korva=$(realpath "$1")
make_board=$(realpath "$2")
source "$(dirname "$0")/tmux_lib.sh"

board="$work/board"
log="$board/USER.LOG"
# A signed integer of the log: i16 / i32 RECORD OFFSET (records from 1).
i16() { od -An -t d2 -j $((($1 - 1) * 200 + $2)) -N2 "$log" | tr -d ' '; }
i32() { od -An -t d4 -j $((($1 - 1) * 200 + $2)) -N4 "$log" | tr -d ' '; }
text() { dd if="$log" bs=1 skip=$((($1 - 1) * 200 + $2)) count="$3" status=none; }
size() { stat -c %s "$log"; }
records() { echo $(($(size) / 200)); }
# The activity lines, one to a line.
changes() { fold -w 80 "$board/Node.Log" | sed 's/ *$//'; }

# Waits until the pane shows the text.
wait_in() {
  pane=$1 wait_until shows "$2" && return 0
  tmux_ capture-pane -p -t "$1"
  fail "pane $1 never showed: $2"
}
# A KORVA of its own in the pane, on the board, past the title box.
start_in() {
  tmux_ send-keys -t "$1" "cd '$board' && '$korva' /NB; echo korva-ended-\$?" Enter
  wait_in "$1" "Hit Any Key To Continue."
  tmux_ send-keys -t "$1" x
  wait_in "$1" "User Record # 1 of"
}
end_in() {
  tmux_ send-keys -t "$1" Escape
  wait_in "$1" "korva-ended-0"
}
# Goes through the editor's fields after the one being asked, accepting each.
accept_fields() {
  for _ in $(seq "$2"); do
    tmux_ send-keys -t "$1" Enter
    sleep 0.05
  done
}
# Each window is named after its session: "-t t" tries window names (of the latest session)
# before session names, and a window still named "tmux" by its pane's fork would take it.
shell_pane() {
  tmux_ -f /dev/null new-session -d -s "$1" -n "$1" -x 100 -y 30 "env -i$keep_env TERM=screen-256color LANG=C.UTF-8 PATH=$PATH HOME=$work HISTFILE=/dev/null SHELL=/bin/bash bash --norc --noprofile"
}

"$make_board" "$board" 30 3 >/dev/null
shell_pane t
shell_pane u

# 1. DELVRAN.EXE packs the log the usual way: a new file without record 2, renamed over it.
cat >"$board/DELVRAN.EXE" <<'SCRIPT'
#!/bin/sh
head -c 200 USER.LOG >USER.NEW
tail -c +401 USER.LOG >>USER.NEW
mv USER.NEW USER.LOG
SCRIPT
chmod +x "$board/DELVRAN.EXE"
old_third=$(text 3 12 26)
start_in t
tmux_ send-keys -t t n
wait_in t "Esc = Exit  PgDn,BackSpace"
wait_in t "User Record # 1 of 29"
rm "$board/DELVRAN.EXE"
# An edit of record 1's comments and a delete of record 2 (the old record 3): both on disk.
tmux_ send-keys -t t e
wait_in t "You may NOT change the first letter"
tmux_ send-keys -t t x
accept_fields t 8
tmux_ send-keys -t t "PACKED" Enter
wait_in t "User Record # 1 of 29 - Updated"
tmux_ send-keys -t t PageUp
wait_in t "User Record # 2 of 29"
tmux_ send-keys -t t DC
wait_in t "Delete this Record (y/N)?"
tmux_ send-keys -t t y Enter
wait_in t "User Level :  Deleted"
end_in t
[ "$(records)" = 29 ] || fail "the packed log has $(records) records"
[ "$(text 1 175 6)" = PACKED ] || fail "the edit went to the old log: '$(text 1 175 6)'"
[ "$(i16 2 2)" = -1 ] || fail "the delete went to the old log"
[ "$(text 2 12 26)" = "$old_third" ] || fail "record 2 is not the old record 3"
changes | grep -qxF "DELETED User # 2" || fail "no activity line of the delete"

# 2. Two KORVAs add a user at once: both users on disk, each under the number it got.
"$make_board" "$board" 30 3 >/dev/null
rm -f "$board/Node.Log"
start_in t
start_in u
tmux_ send-keys -t t a
tmux_ send-keys -t u a
wait_in t "User Record # 31 of 31"
wait_in u "User Record # 31 of 31"
tmux_ send-keys -t t ALPHA Enter
# The first name taken, t's user holds the new end of the log.
wait_until eval '[ "$(records)" = 31 ]' || fail "ALPHA's first name did not add a record"
tmux_ send-keys -t u BRAVO Enter
accept_fields t 8
accept_fields u 8
wait_in t "User Record # 31 of 32 - Added"
wait_in u "User Record # 32 of 32 - Added"
end_in t
end_in u
[ "$(records)" = 32 ] || fail "$(records) records after two adds"
[ "$(text 31 12 6)" = "ALPHA"$'\r' ] || fail "record 31 is not ALPHA: '$(text 31 12 6)'"
[ "$(text 32 12 6)" = "BRAVO"$'\r' ] || fail "record 32 is not BRAVO: '$(text 32 12 6)'"
changes | grep -qxF "Added New User # 31 - ALPHA" || fail "no activity line for ALPHA as 31"
changes | grep -qxF "Added New User # 32 - BRAVO" || fail "no activity line for BRAVO as 32"

# 3. The board counts a call of user 3 while KORVA edits the password: both changes stay.
times_before=$(i32 3 169)
start_in t
tmux_ send-keys -t t PageUp PageUp
wait_in t "User Record # 3 of 32"
tmux_ send-keys -t t e
wait_in t "You may NOT change the first letter"
tmux_ send-keys -t t x Enter Enter
password_prompt() { tmux_ capture-pane -p -t t | grep -q "User Password :  .*░"; }
wait_until password_prompt || fail "no password prompt"
printf '\x92\x10\x00\x00' | dd of="$log" bs=1 seek=$((400 + 169)) conv=notrunc status=none
printf '12-21-2026' | dd of="$log" bs=1 seek=$((400 + 151)) conv=notrunc status=none
tmux_ send-keys -t t NEWPW Enter
accept_fields t 6
wait_in t "User Record # 3 of 32 - Updated"
end_in t
[ "$(text 3 64 6)" = "NEWPW"$'\r' ] || fail "the password was not stored"
[ "$(i32 3 169)" = 4242 ] || fail "the board's count of calls was lost ($times_before before)"
[ "$(text 3 151 10)" = 12-21-2026 ] || fail "the board's date of the last call was lost"

# 4. Tag and untag runs count the log when they start: after it shrank or grew outside KORVA
# they mark what is there, and never write past its end.
"$make_board" "$work/more" 10 5 >/dev/null
bulk_run() {  # bulk_run tag|untag shrink|grow RECORDS
  start_in t
  if [ "$2" = shrink ]; then truncate -s $(($3 * 200)) "$log"; else
    while [ "$(records)" -lt "$3" ]; do head -c $((($3 - $(records)) * 200)) "$work/more/USER.LOG" >>"$log"; done
  fi
  # What the run must count: the marked records, or those below security level 994.
  counted=0
  for n in $(seq "$3"); do
    if [ "$1" = untag ]; then [ "$(i16 "$n" 2)" = -1 ] && counted=$((counted + 1)); fi
    if [ "$1" = tag ]; then [ "$(i16 "$n" 117)" -lt 994 ] && counted=$((counted + 1)); fi
  done
  if [ "$1" = tag ]; then
    tmux_ send-keys -t t Tab
    wait_in t "Number Of Times On Or Less:"
    tmux_ send-keys -t t 9999 Enter
    wait_in t "Are you Sure"
    tmux_ send-keys -t t y Enter
    wait_in t "User(s) for Deletion."
    tmux_ send-keys -t t x
  else
    tmux_ send-keys -t t BTab
    wait_in t "Untag all users"
    tmux_ send-keys -t t y Enter
    wait_in t "user(s)."
    tmux_ send-keys -t t x x
  fi
  wait_in t "User Record # 1 of $3"
  end_in t
  [ "$(size)" = $(($3 * 200)) ] || fail "$1 after the log's $2 to $3 records left $(size) bytes"
  for n in $(seq "$3"); do
    if [ "$1" = untag ]; then
      [ "$(i16 "$n" 2)" = 0 ] || fail "untag left record $n marked"
    elif [ "$(i16 "$n" 117)" -lt 994 ]; then
      [ "$(i16 "$n" 2)" = -1 ] || fail "tag did not mark record $n"
    fi
  done
  if [ "$1" = tag ]; then line="Tagged $counted Users for DELETION"; else
    line="UnTagged $counted Users marked for DELETION"
  fi
  changes | grep -qxF "$line" || fail "no activity line: $line"
}
bulk_run tag shrink 20
bulk_run untag grow 27
bulk_run tag grow 34
bulk_run untag shrink 25

echo "1 passed, 0 failed"
