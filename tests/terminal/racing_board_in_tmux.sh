#!/usr/bin/env bash
# The real binary beside a board process of the test's own: callers signed up (with and without
# the board's locks) while KORVA adds users, Node.Log lines added while KORVA writes its own, a
# lock held by a hung node during a delete, and two listings at once. Nothing may be lost, torn
# or misplaced.
# usage: racing_board_in_tmux.sh KORVA MAKE_DEMO_BOARD
set -euo pipefail
korva=$(realpath "$1")
make_board=$(realpath "$2")
here=$(dirname "$(realpath "$0")")
source "$here/tmux_lib.sh"
board_pid=
trap 'kill -TERM $board_pid 2>/dev/null || true; cleanup' EXIT

board="$work/board"
log="$board/USER.LOG"
i16() { od -An -t d2 -j $((($1 - 1) * 200 + $2)) -N2 "$log" | tr -d ' '; }
i32() { od -An -t d4 -j $((($1 - 1) * 200 + $2)) -N4 "$log" | tr -d ' '; }
text() { dd if="$log" bs=1 skip=$((($1 - 1) * 200 + $2)) count="$3" status=none; }
records() { echo $(($(stat -c %s "$log") / 200)); }
changes() { fold -w 80 "$board/Node.Log" | sed 's/ *$//'; }

start_korva() {
  new_server
  tmux_ -f /dev/null new-session -d -s t -x 100 -y 30 \
    "env -i$keep_env TERM=screen-256color LANG=C.UTF-8 PATH=$PATH HOME=$work $* bash --norc --noprofile"
  tmux_ send-keys -t t "cd '$board' && '$korva' /NB; echo korva-ended-\$?" Enter
  wait_for "Hit Any Key To Continue."
  tmux_ send-keys -t t x
  wait_for "User Record # 1 of"
}
end_korva() {
  tmux_ send-keys -t t Escape
  wait_for "korva-ended-0"
}
# Starts the board process; board_done stops it and sets wrote to what it wrote.
start_board() {
  python3 "$here/board_process.py" "$@" >"$work/board.out" &
  board_pid=$!
  wait_until grep -q started "$work/board.out" || fail "the board process never started"
}
board_done() {
  kill -TERM "$board_pid"
  wait "$board_pid" || true
  wrote=$(tail -n 1 "$work/board.out")
}

# 1. Callers sign up while KORVA adds users: each added user is built on 200 zero bytes, lands
# at the end as it was then, and takes that number; with the board's locks no caller is written
# over and every add completes. A board that takes no locks writes where it saw the end a moment
# before, and may land on a user KORVA just added, or KORVA on its caller: then KORVA writes no
# more of that user and says so, and every record is still whole.
for locks in --locks --no-locks; do
  echo "callers signing up: $locks"
  "$make_board" "$board" 30 3 >/dev/null
  rm -f "$board/Node.Log"
  start_korva
  start_board add-callers "$board" "$locks"
  refused=0
  for name in ALPHA BRAVO CHARLIE DELTA; do
    sleep 0.2  # the log grows under the screen
    tmux_ send-keys -t t +
    wait_for "First Name :  ░"
    tmux_ send-keys -t t "$name" Enter
    for _ in $(seq 8); do
      tmux_ send-keys -t t Enter
      sleep 0.05
    done
    outcome=
    add_ended() {
      case "$(tmux_ capture-pane -p -t t)" in
        *" - Added"*) outcome=added ;;
        *"Nothing was written."*) outcome=refused ;;
        *) return 1 ;;
      esac
    }
    wait_until add_ended || fail "$locks: the add of $name never ended"
    if [ "$outcome" = refused ]; then
      [ "$locks" = --no-locks ] || fail "$locks: the add of $name was refused"
      refused=$((refused + 1))
      sleep 0.5
      tmux_ send-keys -t t x
      wait_gone "Nothing was written."
    fi
  done
  board_done
  callers=$wrote
  end_korva
  seen=0
  added=0
  for n in $(seq 31 "$(records)"); do
    first=$(text "$n" 12 9)
    case "$first" in
      BOARD*)
        seen=$((seen + 1))
        [ "$(text "$n" 38 7)" = "CALLER"$'\r' ] || fail "$locks: caller $n torn"
        ;;
      *)
        added=$((added + 1))
        line=$(changes | grep -F "Added New User # $n - ") || fail "$locks: no add line for $n"
        name=${line##* - }
        [ "${first%%$'\r'*}" = "$name" ] || fail "$locks: record $n is '$first', the line says $name"
        # Nothing copied from record 1 or any other: a new user's fields only.
        [ "$(i16 "$n" 0)/$(i16 "$n" 2)/$(i32 "$n" 169)/$(i16 "$n" 117)/$(i16 "$n" 115)" = 0/0/0/0/60 ] ||
          fail "$locks: added user $n is not a new user"
        ;;
    esac
  done
  [ "$(changes | grep -c "Added New User")" = "$added" ] || fail "$locks: an add line without its user"
  if [ "$locks" = --locks ]; then
    [ "$seen" = "$callers" ] || fail "$locks: $seen of $callers callers found"
    [ "$added" = 4 ] || fail "$locks: $added of 4 users added"
  else
    [ $((seen + added + refused)) -ge $((callers + 4 - refused)) ] ||
      fail "$locks: $seen callers and $added users for $callers callers and 4 adds"
  fi
done

# 2. The board adds Node.Log lines while KORVA writes its own: every line of both, whole.
"$make_board" "$board" 30 3 >/dev/null
rm -f "$board/Node.Log"
start_korva
start_board add-lines "$board"
tmux_ send-keys -t t PageUp
wait_for "User Record # 2 of 30"
for round in 1 2 3; do
  for _ in delete undelete; do
    tmux_ send-keys -t t DC
    wait_for "this Record (y/N)?"
    tmux_ send-keys -t t y Enter
    wait_gone "this Record (y/N)?"
  done
done
end_korva
board_done
lines=$wrote
[ $(($(stat -c %s "$board/Node.Log") % 80)) = 0 ] || fail "Node.Log is not whole lines"
[ "$(changes | grep -c '^Board line ')" = "$lines" ] || fail "board lines lost: $(changes | grep -c '^Board line ') of $lines"
[ "$(changes | grep -cxF 'DELETED User # 2')" = 3 ] || fail "KORVA's delete lines lost"
[ "$(changes | grep -cxF 'UNDELETED User # 2')" = 3 ] || fail "KORVA's undelete lines lost"

# 3. A hung node holds a lock: the delete shows that it waits, Esc gives up, nothing is written.
before=$(md5sum <"$log")
rm -f "$board/Node.Log"
start_korva
start_board hold-lock "$board"
wait_until grep -q locked "$work/board.out" || fail "the board never held the lock"
tmux_ send-keys -t t PageUp
wait_for "User Record # 2 of 30"
tmux_ send-keys -t t DC
wait_for "Delete this Record (y/N)?"
tmux_ send-keys -t t y Enter
wait_for "Another program is using USER.LOG"
tmux_ send-keys -t t Escape
wait_for "Waiting for USER.LOG was given up"
wait_for "Nothing was written."
sleep 0.5  # keys that follow the box at once are taken for the rest of the answer
tmux_ send-keys -t t x
wait_gone "Nothing was written."
end_korva
board_done
[ "$(md5sum <"$log")" = "$before" ] || fail "a write went past the lock"
changes | grep -q "DELETED User # 2" && fail "a delete that wrote nothing was logged"

# The same with the time limit: the box goes by itself.
start_korva KORVA_DEVICE_TIMEOUT=1
start_board hold-lock "$board"
wait_until grep -q locked "$work/board.out" || fail "the board never held the lock"
tmux_ send-keys -t t DC
wait_for "Delete this Record (y/N)?"
tmux_ send-keys -t t y Enter
wait_for "USER.LOG stayed locked too long"
sleep 0.5
tmux_ send-keys -t t x
wait_gone "Nothing was written."
end_korva
board_done
[ "$(md5sum <"$log")" = "$before" ] || fail "a write went past the lock after the time limit"

# 4. Two listings at once, again and again: KORVA.LOG and KORVALOG.SOL each hold a whole listing.
"$make_board" "$board" 3000 3 >/dev/null
for _ in $(seq 5); do
  (cd "$board" && "$korva" /FILE >/dev/null 2>"$work/first.err") &
  first=$!
  (cd "$board" && "$korva" /FILE >/dev/null 2>"$work/second.err") &
  second=$!
  wait "$first" || fail "a listing beside another ended with $?: $(cat "$work/first.err")"
  wait "$second" || fail "a listing beside another ended with $?: $(cat "$work/second.err")"
  for f in KORVA.LOG KORVALOG.SOL; do
    [ -f "$board/$f" ] || continue
    tail -c 200 "$board/$f" | grep -q "Total Number Of Users in Log:  3000" || fail "$f is not a whole listing"
  done
done
[ -z "$(find "$board" -name '*.korva-*')" ] || fail "a listing left a temporary"

echo "1 passed, 0 failed"
