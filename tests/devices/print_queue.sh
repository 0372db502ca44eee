#!/usr/bin/env bash
# korva /LPT1 through a real print queue: a cupsd of the test's own (a private configuration
# directory and port; a system's CUPS is never touched) with a raw queue that sends to a socket
# the test listens on. The queue receives exactly the bytes of /FILE's KORVA.LOG; a queue that
# rejects jobs, a frozen cupsd and a stopped one each give a non-zero status, the reason on
# standard error and no " Done.". Skipped (status 77) when CUPS is missing and cannot be
# installed. Everything it starts it stops, by process id.
# usage: print_queue.sh KORVA MAKE_DEMO_BOARD BYTE_SINK INSTALL_DEPS
set -euo pipefail
korva=$(realpath "$1")
make_board=$(realpath "$2")
byte_sink=$(realpath "$3")
install_deps=$4

have_cups() {
  command -v lp >/dev/null && command -v lpadmin >/dev/null && command -v cupsreject >/dev/null &&
    [ -x /usr/sbin/cupsd ] && [ -x /usr/lib/cups/backend/socket ]
}
export PATH="$PATH:/usr/sbin:/sbin"
if ! have_cups && [ "$(id -u)" -eq 0 ]; then
  "$install_deps" || true
fi
if ! have_cups; then
  echo "SKIP: CUPS is not installed (cupsd, lp, lpadmin, cupsreject and the socket backend);"
  echo "      run scripts/install-deps as root, or apt-get install cups cups-client cups-bsd"
  exit 77
fi

work=$(mktemp -d)
chmod 755 "$work"  # the queue's backend runs as the user lp
pids=()
cleanup() {
  for pid in "${pids[@]}"; do
    kill -CONT "$pid" 2>/dev/null || true
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  for f in err out cups/log/error_log; do
    [ -s "$work/$f" ] && { echo "--- $f ---"; tail -n 20 "$work/$f"; }
  done
  exit 1
}
wait_until() {  # wait_until SECONDS COMMAND...
  local tries=$(($1 * 20))
  shift
  for _ in $(seq "$tries"); do
    "$@" && return 0
    sleep 0.05
  done
  return 1
}

# The printer: a socket listener of the test's.
"$byte_sink" "$work/sink.port" "$work/received" &
pids+=($!)
wait_until 10 test -s "$work/sink.port" || fail "the socket listener did not start"
sink_port=$(cat "$work/sink.port")

# The scheduler: its own directories, port and socket, no authentication.
cups_port=$("$byte_sink" --free-port)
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
Listen 127.0.0.1:$cups_port
Browsing No
WebInterface No
LogLevel warn
DefaultAuthType None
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
pids+=("$cupsd_pid")
export CUPS_SERVER=127.0.0.1:$cups_port
wait_until 20 lpstat -r >/dev/null 2>&1 || fail "the test's cupsd did not start"
lpadmin -p korvaraw -E -v "socket://127.0.0.1:$sink_port" -m raw 2>/dev/null ||
  fail "lpadmin could not add the raw queue"
export PRINTER=korvaraw
unset KORVA_LPT1 LPDEST || true

"$make_board" "$work/board" 300 11 >/dev/null
# Record 5 comes from a place spelt in CP437's line characters: they go through unchanged.
cp437=$(printf '\\%03o' $(seq 176 195))
printf '%b' "$cp437" | dd of="$work/board/USER.LOG" bs=1 seek=$((200 * 4 + 90)) conv=notrunc status=none
cd "$work/board"

# run_listing WANTED(0|fail) SWITCH [VAR=VALUE...]
run_listing() {
  local wanted=$1 switch=$2 status=0
  shift 2
  env "$@" "$korva" "$switch" </dev/null >"$work/out" 2>"$work/err" || status=$?
  if [ "$wanted" = 0 ]; then
    [ "$status" = 0 ] || fail "$switch: status $status"
  else
    [ "$status" != 0 ] || fail "$switch: status 0"
    grep -qF " Done." "$work/out" && fail "$switch: Done. after a failed listing"
  fi
  return 0
}

# The queue gets KORVA.LOG's bytes (once more if the minute turned between the two listings).
same=no
for _ in 1 2; do
  : >"$work/received"
  run_listing 0 /LPT1
  run_listing 0 /FILE
  size=$(stat -c %s KORVA.LOG)
  wait_until 60 test "$(stat -c %s "$work/received")" -ge "$size" || fail "the queue's printer got $(stat -c %s "$work/received") of $size bytes"
  sleep 0.2
  if cmp -s "$work/received" KORVA.LOG; then same=yes; break; fi
done
LC_ALL=C grep -qF "$(printf '%b' "$cp437")" KORVA.LOG || fail "KORVA.LOG lacks the CP437 place"
[ "$same" = yes ] || fail "the printed bytes differ from KORVA.LOG: $(cmp "$work/received" KORVA.LOG)"

# A queue that rejects jobs: lp's reason on standard error.
cupsreject -r "closed for the test" korvaraw
run_listing fail /LPT1
grep -qF "error 25: Device Fault (LPT1: the command ended with status 1: lp: " "$work/err" ||
  fail "no reason from lp for the rejecting queue"
cupsaccept korvaraw

# A frozen cupsd: error 24 by the time limit of 2 s (and a margin).
kill -STOP "$cupsd_pid"
start=$(date +%s%N)
run_listing fail /LPT1 KORVA_DEVICE_TIMEOUT=2
elapsed=$((($(date +%s%N) - start) / 1000000))
kill -CONT "$cupsd_pid"
grep -qF "error 24: Device Timeout" "$work/err" || fail "no Device Timeout with cupsd frozen"
[ "$elapsed" -lt 8000 ] || fail "the frozen cupsd held the listing $elapsed ms"

# cupsd stopped.
kill "$cupsd_pid"
wait "$cupsd_pid" 2>/dev/null || true
run_listing fail /LPT1
grep -qF "error 25: Device Fault (LPT1: the command ended with status 1: lp: " "$work/err" ||
  fail "no reason from lp with cupsd stopped"
echo "passed"
