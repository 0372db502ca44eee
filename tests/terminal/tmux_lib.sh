# Sourced by the tmux tests: a scratch directory, tmux servers of the test's own, and waits on
# what the screen shows. new_server starts each session on a fresh server.
work=$(mktemp -d)
servers=0
sock_base="korva-$(basename "$0" .sh)-$$"
sock="$sock_base-0"
tmux_() { tmux -L "$sock" "$@"; }
new_server() {
  tmux_ kill-server 2>/dev/null || true
  servers=$((servers + 1))
  sock="$sock_base-$servers"
}
cleanup() {
  for n in $(seq 0 "$servers"); do tmux -L "$sock_base-$n" kill-server 2>/dev/null || true; done
  # A server that ended with its last session may leave its socket behind.
  rm -f "${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/$sock_base-"*
  rm -rf "$work" 2>/dev/null || { sleep 0.5; rm -rf "$work" || true; }
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  echo "--- screen ---"
  tmux_ capture-pane -p -t t 2>/dev/null || true
  exit 1
}
# Waits until the screen shows the text (a fixed string).
wait_for() {
  for _ in $(seq 200); do
    tmux_ capture-pane -p -t t | grep -qF -- "$1" && return 0
    sleep 0.05
  done
  fail "the screen never showed: $1"
}
wait_gone() {
  for _ in $(seq 200); do
    tmux_ capture-pane -p -t t | grep -qF -- "$1" || return 0
    sleep 0.05
  done
  fail "the screen still shows: $1"
}
# Waits until the file exists and is not empty.
wait_file() {
  for _ in $(seq 200); do
    [ -s "$1" ] && return 0
    sleep 0.05
  done
  fail "$1 never appeared"
}
