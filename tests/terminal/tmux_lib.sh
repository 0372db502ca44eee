# Sourced by the tmux tests: a scratch directory, tmux servers of the test's own, and waits on
# what the screen shows. new_server starts each session on a fresh server. Every server ends
# with the test, however the test ends.
work=$(mktemp -d)
servers=0
sock_base="korva-$(basename "$0" .sh)-$$"
sock="$sock_base-0"
socket_dir="${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)"
# The longest wait for one thing to show, in seconds: enough for a machine ten times slower
# than a loaded one, and three times that in the ASan+UBSan build (KORVA_TIME_SCALE).
wait_limit=$((20 * ${KORVA_TIME_SCALE:-1}))
# For a command started under env -i: the sanitizer options this test runs with.
keep_env=
for var in ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS; do
  [ -n "${!var:-}" ] && keep_env+=" $var=$(printf %q "${!var}")"
done
# The end of a pane's command that keeps the pane until the test ends, and not longer.
until_the_test_ends="exec tail --pid=$$ -f /dev/null"
tmux_() {
  tmux -L "$sock" "$@" || return
  # The server a session was started on ends once the test has ended, and takes the scratch
  # directory with it, should the test have been killed.
  case " $* " in
    *" new-session "*)
      tmux -L "$sock" run-shell -b "tail --pid=$$ -f /dev/null; tmux -L '$sock' kill-server; \
        rm -rf '$socket_dir/$sock' '$work'"
      ;;
  esac
}
new_server() {
  tmux_ kill-server 2>/dev/null || true
  servers=$((servers + 1))
  sock="$sock_base-$servers"
}
cleanup() {
  for n in $(seq 0 "$servers"); do tmux -L "$sock_base-$n" kill-server 2>/dev/null || true; done
  # A server that ended with its last session may leave its socket behind.
  rm -f "$socket_dir/$sock_base-"*
  rm -rf "$work" 2>/dev/null || { sleep 0.5; rm -rf "$work" || true; }
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  echo "--- screen ---"
  tmux_ capture-pane -p -t t 2>/dev/null || true
  exit 1
}
# Runs the command until it succeeds, for at most the wait limit; fails if it never does.
wait_until() {
  local end=$((SECONDS + wait_limit))
  until "$@"; do
    [ "$SECONDS" -le "$end" ] || return 1
    sleep 0.05
  done
}
shows() { tmux_ capture-pane -p -t "${pane:-t}" | grep -qF -- "$1"; }
hides() { ! shows "$1"; }
# Waits until the screen shows the text (a fixed string).
wait_for() { wait_until shows "$1" || fail "the screen never showed: $1"; }
wait_gone() { wait_until hides "$1" || fail "the screen still shows: $1"; }
# Waits until the file exists and is not empty.
wait_file() { wait_until test -s "$1" || fail "$1 never appeared"; }
# Waits until the process has ended.
wait_ended() { wait_until eval "! kill -0 $1 2>/dev/null" || fail "process $1 did not end"; }
# Waits until the program in the pane has read every key sent to its terminal.
keys_read() {
  python3 -c '
import fcntl, os, struct, sys, termios
fd = os.open(sys.argv[1], os.O_RDONLY | os.O_NOCTTY | os.O_NONBLOCK)
sys.exit(struct.unpack("i", fcntl.ioctl(fd, termios.FIONREAD, b"\0" * 4))[0] != 0)' \
    "$(tmux_ display -p -t "${pane:-t}" '#{pane_tty}')"
}
wait_keys_read() { wait_until keys_read || fail "the keys sent were never read"; }
# True when the pipe the process reads as its standard input is full.
input_pipe_full() {
  python3 -c '
import fcntl, os, struct, sys, termios
fd = os.open(sys.argv[1], os.O_RDONLY | os.O_NONBLOCK)
unread = struct.unpack("i", fcntl.ioctl(fd, termios.FIONREAD, b"\0" * 4))[0]
sys.exit(unread < fcntl.fcntl(fd, 1032))  # F_GETPIPE_SZ' "/proc/$1/fd/0" 2>/dev/null
}
