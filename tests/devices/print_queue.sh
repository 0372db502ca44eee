#!/usr/bin/env bash
# korva /LPT1 through a real print queue: a cupsd of the test's own (a private configuration
# directory and port; a system's CUPS is never touched) with a raw queue that sends to a socket
# the test listens on. The queue receives exactly the bytes of /FILE's KORVA.LOG; a command that
# ends without taking the listing is error 25 at any size; a printer that pauses once gets all
# that follows the pause; a slow but steady one gets everything; a listing ended by SIGTERM or
# a time-out leaves no job behind; a queue that rejects jobs, a frozen cupsd and a stopped one
# each give a non-zero status, the reason on standard error and no " Done.". A driver queue
# (texttopdf) given the README's recipe prints a clean heading, and a serial printer on a
# pseudo-terminal with default settings gets the exact bytes. Skipped (status 77) when CUPS is
# missing and cannot be installed; the driver queue and the serial printer each when their
# packages are missing. Everything it starts it stops, by process id.
# usage: print_queue.sh KORVA MAKE_DEMO_BOARD BYTE_SINK INSTALL_DEPS
set -euo pipefail
korva=$(realpath "$1")
make_board=$(realpath "$2")
byte_sink=$(realpath "$3")
install_deps=$4
readme=$(dirname "$(realpath "$install_deps")")/../README.md

have_cups() {
  command -v lp >/dev/null && command -v lpadmin >/dev/null && command -v cupsreject >/dev/null &&
    [ -x /usr/sbin/cupsd ] && [ -x /usr/lib/cups/backend/socket ]
}
export PATH="$PATH:/usr/sbin:/sbin"
if [ "$(id -u)" -eq 0 ] && { ! have_cups || ! command -v socat >/dev/null || ! command -v pdftotext >/dev/null ||
  [ ! -x /usr/lib/cups/filter/texttopdf ]; }; then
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
at_least() {  # at_least FILE SIZE: the file holds at least SIZE bytes
  [ "$(stat -c %s "$1")" -ge "$2" ]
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
  wait_until 60 at_least "$work/received" "$size" || fail "the queue's printer got $(stat -c %s "$work/received") of $size bytes"
  sleep 0.2
  if cmp -s "$work/received" KORVA.LOG; then same=yes; break; fi
done
LC_ALL=C grep -qF "$(printf '%b' "$cp437")" KORVA.LOG || fail "KORVA.LOG lacks the CP437 place"
[ "$same" = yes ] || fail "the printed bytes differ from KORVA.LOG: $(cmp "$work/received" KORVA.LOG)"

# no_job_left SECONDS: the queues hold no job within that time.
no_job_left() {
  wait_until "$1" sh -c '[ -z "$(lpstat -o 2>/dev/null)" ]' || fail "a job was left behind: $(lpstat -o)"
}
# listing_of DIR: /FILE's KORVA.LOG of the board in DIR (a listing of this minute).
listing_of() {
  (cd "$1" && "$korva" /FILE >/dev/null) || fail "/FILE in $1"
}

# A command that ends with status 0 without taking the listing: error 25, small or large.
"$make_board" "$work/small" 6 3 >/dev/null
"$make_board" "$work/large" 2200 4 >/dev/null
for board in small large; do
  (cd "$work/$board" && run_listing fail /LPT1 "KORVA_LPT1=|true")
  grep -qF "error 25: Device Fault (LPT1: the command " "$work/err" || fail "|true, $board: no error 25"
done
[ "$(stat -c %s "$work/small/USER.LOG")" -lt 2000 ] || fail "the small board is not small"

# A printer that takes nothing for longer than the limit once, then everything: one error 24,
# and the queue's printer gets the listing but for the block that timed out.
cat >"$work/gap.py" <<'PY'
import sys
got, listing = (open(p, "rb").read() for p in sys.argv[1:])
same = next((i for i, (a, b) in enumerate(zip(got, listing)) if a != b), len(got))
lost = len(listing) - len(got)
sys.exit(0 if 0 < lost <= 65536 and listing[same + lost:] == got[same:] else 1)
PY
for try in 1 2; do  # once more if the minute turned between the listings
  : >"$work/received"
  (cd "$work/large" && run_listing fail /LPT1 KORVA_DEVICE_TIMEOUT=2 "KORVA_LPT1=|sleep 3; korva_lp")
  [ "$(grep -c "error 24: Device Timeout" "$work/err")" = 1 ] || fail "not one time-out for one pause"
  listing_of "$work/large"
  size=$(stat -c %s "$work/large/KORVA.LOG")
  wait_until 60 at_least "$work/received" $((size - 70000)) ||
    fail "the paused printer got $(stat -c %s "$work/received") of $size bytes"
  sleep 0.5
  python3 "$work/gap.py" "$work/received" "$work/large/KORVA.LOG" && break
  [ "$try" = 2 ] && fail "not all bytes after the pause arrived ($(stat -c %s "$work/received") of $size)"
done

# A printer command that reads 1 KB a second, longer than the limit: everything, status 0.
cat >"$work/slow.py" <<'PY'
import sys, time
while (block := sys.stdin.buffer.read1(1024)):
    sys.stdout.buffer.write(block)
    sys.stdout.buffer.flush()
    time.sleep(1)
PY
"$make_board" "$work/slow" 30 6 >/dev/null
for _ in 1 2; do
  : >"$work/received"
  (cd "$work/slow" && run_listing 0 /LPT1 KORVA_DEVICE_TIMEOUT=2 "KORVA_LPT1=|python3 $work/slow.py | korva_lp")
  listing_of "$work/slow"
  wait_until 30 at_least "$work/received" "$(stat -c %s "$work/slow/KORVA.LOG")" || fail "the slow printer got $(stat -c %s "$work/received") bytes"
  sleep 0.2
  cmp -s "$work/received" "$work/slow/KORVA.LOG" && break
done
cmp -s "$work/received" "$work/slow/KORVA.LOG" || fail "the slow printer's bytes differ"
[ "$(stat -c %s "$work/slow/KORVA.LOG")" -gt 4096 ] || fail "the slow listing takes less than the limit"

# SIGTERM while the printer command reads: the job it had begun is cancelled, nothing printed.
: >"$work/received"
(cd "$work/slow" && exec env KORVA_LPT1="|python3 $work/slow.py | korva_lp" "$korva" /LPT1 </dev/null >"$work/out" 2>"$work/err") &
listing_pid=$!
wait_until 10 sh -c '[ -n "$(lpstat -o 2>/dev/null)" ]' || fail "the slow listing's job did not start"
kill -TERM "$listing_pid"
wait "$listing_pid" 2>/dev/null && fail "the listing ended with status 0 after SIGTERM"
no_job_left 20
sleep 1
[ -s "$work/received" ] && fail "a listing ended by SIGTERM printed $(stat -c %s "$work/received") bytes"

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
no_job_left 40  # a job the thawed cupsd makes of the ended command's request is cancelled

# A driver queue (texttopdf) with the README's recipe: the heading's words whole, in order.
# texttopdf embeds its font without a map to Unicode: pdftotext gives glyph numbers (and its
# own blanks for the layout), which the font's own table turns back into characters.
pdf_ppd=lsb/usr/cupsfilters/Generic-PDF_Printer-PDF.ppd
if [ -x /usr/lib/cups/filter/texttopdf ] && command -v pdftotext >/dev/null &&
  /usr/bin/python3 -c 'import fontTools' 2>/dev/null && lpinfo -m 2>/dev/null | grep -qF "$pdf_ppd"; then
  "$byte_sink" "$work/pdf.port" "$work/pdf" &
  pids+=($!)
  wait_until 10 test -s "$work/pdf.port" || fail "the PDF printer's listener did not start"
  lpadmin -p korvapdf -E -v "socket://127.0.0.1:$(cat "$work/pdf.port")" -m "$pdf_ppd" 2>/dev/null ||
    fail "lpadmin could not add the driver queue"
  recipe=$(grep -m 1 -o "KORVA_LPT1='|iconv[^']*'" "$readme")
  [ -n "$recipe" ] || fail "no driver-queue recipe in the README"
  recipe=${recipe#KORVA_LPT1=\'}
  recipe=${recipe%\'}
  run_listing 0 /LPT1 "KORVA_LPT1=${recipe//-d laser/-d korvapdf}"
  wait_until 60 grep -q "%%EOF" "$work/pdf" || fail "no PDF from the driver queue"
  pdftotext -layout "$work/pdf" - |
    /usr/bin/python3 -c '
import sys
from fontTools.ttLib import TTFont
font = TTFont(sys.argv[1])
back = {}
for code, name in font.getBestCmap().items():
    back.setdefault(font.getGlyphID(name), chr(code))
print("".join(c if c in " \n\f" else back.get(ord(c), "?") for c in sys.stdin.read()), end="")
' "$(fc-match -f '%{file}' monospace)" >"$work/pdf.txt"
  grep -m 3 -n . "$work/pdf.txt" >"$work/heading"
  sed -n 1p "$work/heading" | grep -qE "^[0-9]+: +[A-Z][a-z]+\.? [0-9]+, [0-9]{4} +KORVA.tm. Version 1\.81 +[0-9]+:[0-9]{2} [ap]m *$" ||
    fail "the heading's first line is not whole: $(cat "$work/heading")"
  sed -n 2p "$work/heading" | grep -qE "^[0-9]+: {30,38}User Log Listing *$" ||
    fail "the heading's second line is not whole: $(cat "$work/heading")"
  grep -q "^ User Name: " "$work/pdf.txt" || fail "no user on the page: $(head -n 20 "$work/pdf.txt")"
else
  echo "SKIP (driver queue): texttopdf, pdftotext, python3-fonttools or the PDF driver is missing"
fi

# A serial printer on a pseudo-terminal with the kernel's default settings: the exact bytes.
if command -v socat >/dev/null; then
  socat -u "PTY,link=$work/ttyS9,wait-slave" "OPEN:$work/serial,creat,trunc" &
  socat_pid=$!
  pids+=("$socat_pid")
  wait_until 10 test -e "$work/ttyS9" || fail "socat made no pseudo-terminal"
  listing_of "$work/board"
  cp KORVA.LOG "$work/before.LOG"  # a listing of the minute before, should it turn
  run_listing 0 /COM1 "KORVA_COM1=$work/ttyS9"
  listing_of "$work/board"
  wait_until 10 at_least "$work/serial" "$(stat -c %s KORVA.LOG)" || true
  kill "$socat_pid" 2>/dev/null || true
  cmp -s "$work/serial" KORVA.LOG || cmp -s "$work/serial" "$work/before.LOG" ||
    fail "the serial printer's bytes differ: $(cmp "$work/serial" KORVA.LOG)"
else
  echo "SKIP (serial printer): socat is missing"
fi

# cupsd stopped.
kill "$cupsd_pid"
wait "$cupsd_pid" 2>/dev/null || true
run_listing fail /LPT1
grep -qF "error 25: Device Fault (LPT1: the command ended with status 1: lp: " "$work/err" ||
  fail "no reason from lp with cupsd stopped"
echo "passed"
