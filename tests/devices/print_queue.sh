#!/usr/bin/env bash
# korva /LPT1 through a real print queue (a cupsd of the test's own, see cups_lib.sh), one part
# of it a run:
#   raw     a raw queue to a socket the test listens on gets exactly the bytes of /FILE's
#           KORVA.LOG, with no print command run; a listing ended by SIGTERM, SIGKILL or a
#           time-out leaves no job; a queue that rejects jobs, a frozen cupsd and a stopped
#           one each give a non-zero status, the server's reason on standard error and no
#           " Done."; printer commands that take nothing, pause once or read slowly.
#   driver  a driver queue (texttopdf) prints the heading once, accented names as letters and
#           every user in order.
#   serial  a serial printer on a pseudo-terminal with default settings gets the exact bytes.
# Skipped (status 77) when what the part needs is missing and cannot be installed.
# usage: print_queue.sh PART KORVA MAKE_DEMO_BOARD BYTE_SINK INSTALL_DEPS
source "$(dirname "$0")/cups_lib.sh"
part=$1
korva=$(realpath "$2")
make_board=$(realpath "$3")
byte_sink=$(realpath "$4")
install_deps=$5

have_driver() {
  [ -x /usr/lib/cups/filter/texttopdf ] && command -v pdftotext >/dev/null &&
    /usr/bin/python3 -c 'import fontTools' 2>/dev/null && command -v fc-match >/dev/null
}
if [ "$(id -u)" -eq 0 ] && { ! have_cups || ! command -v socat >/dev/null || ! have_driver; }; then
  "$install_deps" >"$work/install" 2>&1 || true
fi
have_cups || skip "CUPS is not installed (cupsd, lp, lpadmin, cupsreject and the socket backend);" \
  "run scripts/install-deps as root, or apt-get install cups cups-client cups-bsd"

# run_listing WANTED(0|fail) SWITCH [VAR=VALUE...]
run_listing() {
  local wanted=$1 switch=$2 status=0
  shift 2
  env "$@" "$korva" "$switch" </dev/null >"$work/out" 2>"$work/err" || status=$?
  if [ "$wanted" = 0 ]; then
    [ "$status" = 0 ] || fail "$switch $*: status $status"
  else
    [ "$status" != 0 ] || fail "$switch $*: status 0"
    grep -qF " Done." "$work/out" && fail "$switch $*: Done. after a failed listing"
  fi
  return 0
}
# listing_of DIR: /FILE's KORVA.LOG of the board in DIR (a listing of this minute).
listing_of() {
  (cd "$1" && "$korva" /FILE >/dev/null) || fail "/FILE in $1"
}
# printed_as_listed PRINTED DIR: PRINTED holds DIR's listing once all of it has come (the
# listing is made again should the minute have turned since).
printed_as_listed() {
  listing_of "$2"
  wait_until 60 at_least "$1" "$(stat -c %s "$2/KORVA.LOG")" || return 1
  cmp -s "$1" "$2/KORVA.LOG"
}

start_cups

case $part in
raw)
  start_printer received
  add_queue korvaraw "socket://127.0.0.1:$printer_port" raw
  export PRINTER=korvaraw
  "$make_board" "$work/board" 20000 11 >/dev/null
  # Record 5 comes from a place spelt in CP437's line characters: they go through unchanged.
  cp437=$(printf '\\%03o' $(seq 176 195))
  printf '%b' "$cp437" | dd of="$work/board/USER.LOG" bs=1 seek=$((200 * 4 + 90)) conv=notrunc status=none
  cd "$work/board"

  # The queue gets KORVA.LOG's bytes, and KORVA runs no print command: lp and its kin on the
  # PATH would say so.
  mkdir "$work/bin"
  for tool in lp lpr lpq lprm cancel lpstat lpoptions; do
    printf '#!/bin/sh\necho %s >>%s/ran\nexit 1\n' "$tool" "$work" >"$work/bin/$tool"
    chmod +x "$work/bin/$tool"
  done
  same=no
  for _ in 1 2; do
    : >"$work/received"
    run_listing 0 /LPT1 "PATH=$work/bin:$PATH"
    grep -qE "^ Queued as print job korvaraw-[0-9]+\.$" "$work/out" || fail "no job id: $(cat "$work/out")"
    if printed_as_listed "$work/received" "$work/board"; then same=yes; break; fi
  done
  [ ! -e "$work/ran" ] || fail "the listing ran $(sort -u "$work/ran" | tr '\n' ' ')"
  LC_ALL=C grep -qF "$(printf '%b' "$cp437")" KORVA.LOG || fail "KORVA.LOG lacks the CP437 place"
  [ "$same" = yes ] || fail "the printed bytes differ from KORVA.LOG: $(cmp "$work/received" KORVA.LOG)"
  no_job_left 60

  # PRINTER, then LPDEST, name the queue; none, or one that is not there, is the server's reason.
  run_listing fail /LPT1 -u PRINTER
  grep -qF "korva: error 68: Device UnAvailable (LPT1: No default destination.)" "$work/err" ||
    fail "no default destination: $(cat "$work/err")"
  run_listing fail /LPT1 PRINTER=nosuchqueue
  grep -qF "korva: error 68: Device UnAvailable (LPT1: " "$work/err" || fail "a missing queue: $(cat "$work/err")"
  : >"$work/received"
  run_listing 0 /LPT1 -u PRINTER LPDEST=korvaraw
  printed_as_listed "$work/received" "$work/board" || fail "LPDEST's queue did not print the listing"
  no_job_left 60

  # SIGTERM, SIGKILL and a device error (the server takes nothing for the limit of 2 s) in the
  # middle of a listing of 400,000 users: its job is cancelled within 3 s, and nothing is
  # printed. The scheduler is held still while the job is open, so that the listing cannot
  # have ended before the signal or the time-out.
  "$make_board" "$work/large" 400000 4 >/dev/null
  for signal in TERM KILL timeout; do
    : >"$work/received"
    for try in 1 2 3 4 5; do
      (cd "$work/large" && exec env KORVA_DEVICE_TIMEOUT=2 "$korva" /LPT1 </dev/null >"$work/out" 2>"$work/err") &
      listing_pid=$!
      wait_until 60 some_job || fail "the large listing's job did not start"
      kill -STOP "$cupsd_pid"
      kill -0 "$listing_pid" 2>/dev/null && break
      kill -CONT "$cupsd_pid"
      wait "$listing_pid" || fail "the large listing failed: $(cat "$work/err")"
      [ "$try" = 5 ] && fail "the large listing ended before the job could be seen, 5 times"
      no_job_left 60
      : >"$work/received"
    done
    if [ "$signal" = timeout ]; then
      wait "$listing_pid" 2>/dev/null && fail "the listing ended with status 0 after a time-out"
      grep -qF "error 24: Device Timeout (LPT1 (korvaraw): the print server took nothing for 2 s" "$work/err" ||
        fail "no time-out: $(cat "$work/err")"
      grep -qF " Done." "$work/out" && fail "Done. after a time-out"
    else
      kill "-$signal" "$listing_pid"
      wait "$listing_pid" 2>/dev/null && fail "the listing ended with status 0 after SIG$signal"
    fi
    kill -CONT "$cupsd_pid"
    no_job_left 3
    [ -s "$work/received" ] && fail "a listing ended by $signal printed $(stat -c %s "$work/received") bytes"
  done

  # A queue that rejects jobs: the server's reason on standard error.
  cupsreject -r "closed for the test" korvaraw
  run_listing fail /LPT1
  grep -qF "korva: error 25: Device Fault (LPT1 (korvaraw): " "$work/err" ||
    fail "no reason for the rejecting queue: $(cat "$work/err")"
  grep -qi "not accepting jobs" "$work/err" || fail "not the server's reason: $(cat "$work/err")"
  cupsaccept korvaraw

  # A frozen cupsd: error 24 by the time limit of 2 s (and a margin), and no job once it thaws.
  kill -STOP "$cupsd_pid"
  start=$(date +%s%N)
  run_listing fail /LPT1 KORVA_DEVICE_TIMEOUT=2
  elapsed=$((($(date +%s%N) - start) / 1000000))
  kill -CONT "$cupsd_pid"
  grep -qF "error 24: Device Timeout (LPT1: the print server took nothing for 2 s" "$work/err" ||
    fail "no Device Timeout with cupsd frozen: $(cat "$work/err")"
  [ "$elapsed" -lt 20000 ] || fail "the frozen cupsd held the listing $elapsed ms"
  no_job_left 60

  # Printer commands of the sysop's own. One that ends with status 0 without taking the
  # listing: error 25, small or large.
  "$make_board" "$work/small" 6 3 >/dev/null
  "$make_board" "$work/mid" 2200 4 >/dev/null
  for board in small mid; do
    (cd "$work/$board" && run_listing fail /LPT1 "KORVA_LPT1=|true")
    grep -qF "error 25: Device Fault (LPT1: the command " "$work/err" || fail "|true, $board: no error 25"
  done
  [ "$(stat -c %s "$work/small/USER.LOG")" -lt 2000 ] || fail "the small board is not small"

  # One that takes nothing for longer than the limit once, then everything: one error 24, and
  # the queue's printer gets the listing but for the block that timed out.
  cat >"$work/gap.py" <<'PY'
import sys
got, listing = (open(p, "rb").read() for p in sys.argv[1:])
same = next((i for i, (a, b) in enumerate(zip(got, listing)) if a != b), len(got))
lost = len(listing) - len(got)
sys.exit(0 if 0 < lost <= 65536 and listing[same + lost:] == got[same:] else 1)
PY
  for try in 1 2; do # once more if the minute turned between the listings
    : >"$work/received"
    (cd "$work/mid" && run_listing fail /LPT1 KORVA_DEVICE_TIMEOUT=2 "KORVA_LPT1=|sleep 3; lp")
    [ "$(grep -c "error 24: Device Timeout" "$work/err")" = 1 ] || fail "not one time-out for one pause"
    no_job_left 60
    listing_of "$work/mid"
    python3 "$work/gap.py" "$work/received" "$work/mid/KORVA.LOG" && break
    [ "$try" = 2 ] && fail "not all bytes after the pause arrived ($(stat -c %s "$work/received") of $(stat -c %s "$work/mid/KORVA.LOG"))"
  done

  # One that reads 1 KB a second, longer than the limit: everything, status 0.
  cat >"$work/slow.py" <<'PY'
import sys, time
while (block := sys.stdin.buffer.read1(1024)):
    sys.stdout.buffer.write(block)
    sys.stdout.buffer.flush()
    time.sleep(1)
PY
  "$make_board" "$work/slow" 30 6 >/dev/null
  for try in 1 2; do
    : >"$work/received"
    (cd "$work/slow" && run_listing 0 /LPT1 KORVA_DEVICE_TIMEOUT=2 "KORVA_LPT1=|python3 $work/slow.py | lp")
    printed_as_listed "$work/received" "$work/slow" && break
    [ "$try" = 2 ] && fail "the slow printer's bytes differ"
  done
  [ "$(stat -c %s "$work/slow/KORVA.LOG")" -gt 4096 ] || fail "the slow listing takes less than the limit"

  # cupsd stopped: the server's reason.
  kill "$cupsd_pid"
  wait "$cupsd_pid" 2>/dev/null || true
  run_listing fail /LPT1
  grep -qF "error 68: Device UnAvailable (LPT1: the print server $CUPS_SERVER does not answer" "$work/err" ||
    fail "no reason with cupsd stopped: $(cat "$work/err")"
  ;;

driver)
  have_driver || skip "texttopdf, pdftotext, fc-match or python3-fonttools is missing"
  pdf_ppd=lsb/usr/cupsfilters/Generic-PDF_Printer-PDF.ppd
  lpinfo -m 2>/dev/null | grep -qF "$pdf_ppd" || skip "the Generic PDF driver is missing"
  start_printer pdf
  add_queue korvapdf "socket://127.0.0.1:$printer_port" "$pdf_ppd"
  "$make_board" "$work/board" 120 9 >/dev/null
  cd "$work/board"
  # Accented names and places, as the board's callers type them.
  printf 'Record,LastName,CallingFrom\n2,MÜLLER,Zürich\n7,MUÑOZ,Göteborg\n' >"$work/names.csv"
  "$korva" --import "$work/names.csv" >/dev/null || fail "the accented names were not imported"
  run_listing 0 /LPT1 PRINTER=korvapdf
  wait_until 120 grep -q "%%EOF" "$work/pdf" || fail "no PDF from the driver queue"
  no_job_left 60
  # texttopdf embeds its font without a map to Unicode: pdftotext gives glyph numbers (and its
  # own blanks for the layout), which the font's own table turns back into characters.
  pdftotext -layout "$work/pdf" - |
    /usr/bin/python3 -c '
import sys
from fontTools.ttLib import TTFont
font = TTFont(sys.argv[1])
back = {}
for code, name in font.getBestCmap().items():
    back.setdefault(font.getGlyphID(name), chr(code))
print("".join(c if c in " \n\f" else back.get(ord(c), "?") for c in sys.stdin.read()), end="")
' "$(fc-match -f '%{file}' monospace)" | tr '\f' '\n' >"$work/pdf.txt" # a page's first line a line
  grep -m 3 -n . "$work/pdf.txt" >"$work/heading"
  sed -n 1p "$work/heading" | grep -qE "^[0-9]+: +[A-Z][a-z]+\.? [0-9]+, [0-9]{4} +KORVA.tm. Version 1\.81 +[0-9]+:[0-9]{2} [ap]m *$" ||
    fail "the heading's first line is not whole: $(cat "$work/heading")"
  sed -n 2p "$work/heading" | grep -qE "^[0-9]+: {30,38}User Log Listing *$" ||
    fail "the heading's second line is not whole: $(cat "$work/heading")"
  [ "$(grep -c "User Log Listing" "$work/pdf.txt")" = 1 ] || fail "the heading is not printed once"
  grep -qE "^ ?User Name: [A-Z]+ MÜLLER *$" "$work/pdf.txt" || fail "no MÜLLER: $(grep -m 3 "User Name" "$work/pdf.txt")"
  grep -qE "^ ?Calling From: Göteborg *$" "$work/pdf.txt" || fail "no Göteborg: $(grep -m 8 "Calling" "$work/pdf.txt")"
  grep -qE "^ ?User Name: [A-Z]+ MUÑOZ *$" "$work/pdf.txt" || fail "no MUÑOZ"
  grep -oE "^User # [0-9]+" "$work/pdf.txt" | sed 's/User # //' >"$work/numbers"
  seq 120 | cmp -s - "$work/numbers" || fail "not every user in order: $(tr '\n' ' ' <"$work/numbers" | head -c 400)"
  grep -qE "^ ?Total Number Of Users in Log: +120 *$" "$work/pdf.txt" || fail "no total line: $(tail -n 5 "$work/pdf.txt" | cat -A)"
  ;;

serial)
  command -v socat >/dev/null || skip "socat is missing"
  "$make_board" "$work/board" 300 11 >/dev/null
  cd "$work/board"
  socat -u "PTY,link=$work/ttyS9,wait-slave" "OPEN:$work/serial,creat,trunc" &
  socat_pid=$!
  wait_until 20 test -e "$work/ttyS9" || fail "socat made no pseudo-terminal"
  listing_of "$work/board"
  cp KORVA.LOG "$work/before.LOG" # a listing of the minute before, should it turn
  run_listing 0 /COM1 "KORVA_COM1=$work/ttyS9"
  listing_of "$work/board"
  wait_until 30 at_least "$work/serial" "$(stat -c %s KORVA.LOG)" || true
  kill "$socat_pid" 2>/dev/null || true
  cmp -s "$work/serial" KORVA.LOG || cmp -s "$work/serial" "$work/before.LOG" ||
    fail "the serial printer's bytes differ: $(cmp "$work/serial" KORVA.LOG)"
  ;;
*)
  fail "no part $part"
  ;;
esac
echo "passed"
