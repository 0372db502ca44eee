#!/usr/bin/env bash
# The real binary on a generated board of 5,000 users: G with a number, with Esc and past the
# end; a board process of the test's own changing the user on screen and growing and cutting
# the log while KORVA waits for a key, which the screen shows with no key pressed; and no CPU
# used by a KORVA that waits and sees no change.
# usage: follow_log_in_tmux.sh KORVA MAKE_DEMO_BOARD
set -euo pipefail
korva=$(realpath "$1")
make_board=$(realpath "$2")
source "$(dirname "$0")/tmux_lib.sh"

board="$work/board"
log="$board/USER.LOG"
i32() { od -An -t d4 -j $((($1 - 1) * 200 + $2)) -N4 "$log" | tr -d ' '; }
"$make_board" "$board" 5000 7 >/dev/null

# What the board does to USER.LOG, under its lock on the bytes it writes, as a board does.
cat >"$work/board.py" <<'PY'
import fcntl, os, sys
log, what = sys.argv[1], sys.argv[2]
fd = os.open(log, os.O_RDWR)
def put(n, offset, data):
    at = (n - 1) * 200 + offset
    fcntl.lockf(fd, fcntl.LOCK_EX, len(data), at)
    os.pwrite(fd, data, at)
    fcntl.lockf(fd, fcntl.LOCK_UN, len(data), at)
if what == "call":  # a caller logs on: one more call and a new password
    n = int(sys.argv[3])
    calls = int.from_bytes(os.pread(fd, 4, (n - 1) * 200 + 169), "little", signed=True)
    put(n, 169, (calls + 1).to_bytes(4, "little", signed=True))
    put(n, 64, b"SWORDFISH\r".ljust(26))
elif what == "delete":
    put(int(sys.argv[3]), 2, (-1).to_bytes(2, "little", signed=True))
elif what == "sign-up":  # new callers at the end
    for i in range(int(sys.argv[3])):
        end = os.fstat(fd).st_size // 200 * 200
        record = bytearray(200)
        record[4:12] = b"NEW%05d" % i
        record[12:38] = b"NEWCALLER\r".ljust(26)
        put(end // 200 + 1, 0, bytes(record))
elif what == "cut":
    os.ftruncate(fd, int(sys.argv[3]) * 200)
PY
board_does() { python3 "$work/board.py" "$log" "$@"; }

# The CPU time KORVA has used, in clock ticks.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
# The ticks a KORVA that waits for a key uses in three seconds.
idle_ticks() {
  local before after
  before=$(cpu_ticks "$1")
  sleep 3
  after=$(cpu_ticks "$1")
  echo $((after - before))
}

new_server
tmux_ -f /dev/null new-session -d -s t -x 100 -y 30 \
  "cd '$board' && exec env -i$keep_env TERM=screen-256color LANG=C.UTF-8 PATH=$PATH HOME=$work '$korva' /NB"
korva_pid=$(tmux_ display-message -p -t t '#{pane_pid}')
wait_for "Hit Any Key To Continue."
# The pane's shell has made way for KORVA by now.
[ "$(cat "/proc/$korva_pid/comm")" = korva ] || fail "pane process $korva_pid is not korva"
tmux_ send-keys -t t x
wait_for "User Record # 1 of 5000"

# A run that sees no change uses no CPU while it waits.
ticks=$(idle_ticks "$korva_pid")
[ "$ticks" -eq 0 ] || fail "KORVA used $ticks clock ticks in 3 s waiting for a key"

# G: a number, Esc, past the end, 0.
tmux_ send-keys -t t G
wait_for " Go To User Number: "
tmux_ send-keys -t t 2500 Enter
wait_for "User Record # 2500 of 5000"
tmux_ send-keys -t t g 12 Escape
wait_gone " Go To User Number: "
wait_for "User Record # 2500 of 5000"
tmux_ send-keys -t t G 99999
wait_for "User Record # 5000 of 5000"
tmux_ send-keys -t t G 0 Enter
wait_for "User Record # 1 of 5000"
tmux_ send-keys -t t G 2500 Enter
wait_for "User Record # 2500 of 5000"

# The board changes the user on screen and signs up callers; no key is pressed.
calls=$(i32 2500 169)
board_does call 2500
wait_for "SWORDFISH"
wait_for "Total Number of Times On :  $((calls + 1))"
board_does sign-up 3
wait_for "User Record # 2500 of 5003"
board_does delete 2500
wait_for "User Level :  Deleted"
board_does cut 2400
wait_for "User Record # 2400 of 2400"

# Back to waiting with nothing changing: no CPU again.
ticks=$(idle_ticks "$korva_pid")
[ "$ticks" -eq 0 ] || fail "KORVA used $ticks clock ticks in 3 s waiting after the changes"

# The keys still act on the record shown.
tmux_ send-keys -t t PageDown
wait_for "User Record # 2399 of 2400"
tmux_ send-keys -t t Escape
for _ in $(seq 200); do
  kill -0 "$korva_pid" 2>/dev/null || break
  sleep 0.05
done
kill -0 "$korva_pid" 2>/dev/null && fail "KORVA did not end on Esc"
echo "follow_log_in_tmux: ok"
