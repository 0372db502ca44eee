# Sourced by the print-queue tests: a scratch directory, a cupsd of the test's own (its own
# configuration directory and port; a system's CUPS is never touched) and queues on it. The
# test runs in a process group of its own that its end takes down, also when it is ended by a
# signal or runs past its own time limit (TEST_LIMIT seconds, below ctest's); only the job
# watchdogs of KORVA, which end by themselves once their server is gone, live apart.
# Needs: byte_sink (the printer on a socket) as $byte_sink; INSTALL_DEPS as $install_deps.
set -euo pipefail
if [ "$(ps -o pgid= $$ | tr -d ' ')" != $$ ]; then
  exec setsid --wait "$0" "$@"
fi
export PATH="$PATH:/usr/sbin:/sbin"

have_cups() {
  command -v lp >/dev/null && command -v lpadmin >/dev/null && command -v cupsreject >/dev/null &&
    [ -x /usr/sbin/cupsd ] && [ -x /usr/lib/cups/backend/socket ]
}
# skip WHY...: the test cannot run here (ctest reports it as skipped).
skip() {
  echo "SKIP: $*"
  exit 77
}

work=$(mktemp -d)
chmod 755 "$work" # the queue's backend runs as the user lp
cleanup() {
  trap '' TERM INT HUP
  kill -CONT "${cupsd_pid:-0}" 2>/dev/null || true
  [ -n "${tmux_socket:-}" ] && tmux -L "$tmux_socket" kill-server 2>/dev/null
  kill -TERM -- -$$ 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
trap 'echo "FAIL: ended by a signal"; exit 1' TERM INT HUP
# Should the test be killed outright (no trap runs), a reaper outside its process tree takes
# down what it started and its scratch directory.
(setsid sh -c 'tail --pid="$1" -f /dev/null; kill -CONT "-$1"; kill -TERM "-$1"; rm -rf "$2"' \
  reaper $$ "$work" </dev/null >/dev/null 2>&1 &)
( sleep "${TEST_LIMIT:-240}" && echo "FAIL: over ${TEST_LIMIT:-240} s" && kill -TERM $$ ) 2>/dev/null &

fail() {
  echo "FAIL: $*"
  for f in err out lpadmin cups/log/error_log; do
    [ -s "$work/$f" ] && { echo "--- $f ---"; tail -n 20 "$work/$f"; }
  done
  exit 1
}
at_least() { # at_least FILE SIZE: the file holds at least SIZE bytes
  [ "$(stat -c %s "$1" 2>/dev/null || echo 0)" -ge "$2" ]
}
# wait_until SECONDS COMMAND...: true as soon as the command is; limits are for a machine ten
# times slower than a developer's.
wait_until() {
  local end=$(($(date +%s) + $1))
  shift
  while [ "$(date +%s)" -le "$end" ]; do
    "$@" && return 0
    sleep 0.05
  done
  return 1
}
no_jobs() { [ -z "$(lpstat -o 2>/dev/null)" ] && lpstat -r 2>/dev/null | grep -qx "scheduler is running"; }
some_job() { [ -n "$(lpstat -o 2>/dev/null)" ]; }
# no_job_left SECONDS: the queues hold no job within that time.
no_job_left() {
  wait_until "$1" no_jobs || fail "a job was left behind after $1 s: $(lpstat -o)"
}

# start_printer NAME: a socket listener that appends what it gets to $work/NAME; its port in
# $printer_port.
start_printer() {
  "$byte_sink" "$work/$1.port" "$work/$1" &
  wait_until 20 test -s "$work/$1.port" || fail "the socket listener $1 did not start"
  printer_port=$(cat "$work/$1.port")
}

# start_cups [REQUEST_TIMEOUT]: the scheduler, with its own directories, port and socket, no
# authentication, ending a request that idles for REQUEST_TIMEOUT seconds (default 900);
# CUPS_SERVER names it. Ready when it answers.
start_cups() {
  local port
  port=$("$byte_sink" --free-port)
  mkdir -p "$work/cups"/{etc/ppd,spool/tmp,cache,state,log}
  chmod -R 755 "$work/cups"
  cat >"$work/cups/cups-files.conf" <<CONF
ServerRoot $work/cups/etc
RequestRoot $work/cups/spool
TempDir $work/cups/spool/tmp
CacheDir $work/cups/cache
StateDir $work/cups/state
AccessLog $work/cups/log/access_log
ErrorLog $work/cups/log/error_log
PageLog $work/cups/log/page_log
CONF
  cat >"$work/cups/cupsd.conf" <<CONF
Listen 127.0.0.1:$port
Browsing No
WebInterface No
LogLevel warn
DefaultAuthType None
MaxJobs 0
Timeout ${1:-900}
AccessLogLevel all
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
CONF
  /usr/sbin/cupsd -f -c "$work/cups/cupsd.conf" -s "$work/cups/cups-files.conf" &
  cupsd_pid=$!
  export CUPS_SERVER=127.0.0.1:$port
  unset PRINTER LPDEST KORVA_LPT1 KORVA_LPT2 KORVA_LPT3 || true
  # lpstat -r says whether the scheduler answers (its status is 0 either way).
  scheduler_answers() {
    kill -0 "$cupsd_pid" 2>/dev/null || fail "the test's cupsd ended"
    lpstat -r 2>/dev/null | grep -qx "scheduler is running"
  }
  wait_until 60 scheduler_answers || fail "the test's cupsd did not answer within 60 s"
}

# add_queue NAME DEVICE_URI MODEL: a queue that accepts jobs; lpadmin's reason when it fails.
add_queue() {
  lpadmin -p "$1" -E -v "$2" -m "$3" 2>"$work/lpadmin" ||
    fail "lpadmin could not add the queue $1 ($3)"
}
