#!/usr/bin/env bash
# The real binary without a terminal, as cron runs it: --export to a pipe and to a file,
# --import of the unchanged export writing nothing, --check's exit statuses, and usage errors
# for mixes with the DOS switches.
# usage: exchange_cli.sh KORVA MAKE_DEMO_BOARD
set -euo pipefail
source "$(dirname "$0")/unattended_lib.sh"
board="$work/board"
"$make_board" "$board" 200 1 >/dev/null
cd "$board"
sum() { sha1sum USER.LOG | cut -d' ' -f1; }
before=$(sum)

"$korva" --export csv </dev/null 2>"$work/err" | cat >"$work/users.csv" || fail "export to a pipe"
[ "$(wc -l <"$work/users.csv")" = 201 ] || fail "the export is not a header and 200 rows"
head -1 "$work/users.csv" | grep -q '^Record,LogVersion,DeletionFlag,UserFileStem,FirstName,' ||
  fail "the header"
"$korva" --export json "$work/users.jsonl" </dev/null 2>"$work/err" || fail "export to a file"
[ "$(stat -c %a "$work/users.jsonl")" = 600 ] || fail "the export file is not private"
# A reader that stops after the first line (of far more than a pipe holds): the export ends
# with a failure that names standard output, not by a signal, and the line it took is whole.
"$make_board" "$work/large" 2000 1 >/dev/null
set +e
(cd "$work/large" && "$korva" --export json </dev/null 2>"$work/err") | head -1 >"$work/first"
status=${PIPESTATUS[0]}
set -e
[ "$status" -ne 0 ] && [ "$status" -lt 128 ] || fail "the export to a reader that stopped: $status"
grep -q "(standard output)" "$work/err" || fail "the export's failure does not name standard output"
grep -q '^{"Record":1,.*}$' "$work/first" || fail "the reader's line: $(cat "$work/first")"

for file in users.csv users.jsonl; do
  out=$("$korva" --import "$work/$file" </dev/null 2>"$work/err") || fail "import of $file"
  grep -q "200 rows, 0 users edited, 0 added" <<<"$out" || fail "import of $file said: $out"
  [ "$(sum)" = "$before" ] || fail "the unchanged $file changed USER.LOG"
  [ ! -e Node.Log ] || fail "the unchanged $file wrote an activity line"
  [ ! -e USER.SOL ] || fail "the unchanged $file made a safety copy"
done

# A board of 5 demo users holds no two of the same name.
"$make_board" "$work/small" 5 1 >/dev/null
cd "$work/small"
"$korva" --check >"$work/out" 2>"$work/err" || fail "--check of a sound board: $(cat "$work/out")"
[ ! -s "$work/out" ] || fail "--check of a sound board said something"
printf 'x' >>USER.LOG
set +e
"$korva" --check >"$work/out" 2>"$work/err"
status=$?
set -e
[ $status = 1 ] || fail "--check with a partial tail ended with $status"
grep -q "partial record of 1 bytes after record 5" "$work/out" || fail "no finding of the tail"
mv USER.LOG USER.OLD
set +e
"$korva" --check >"$work/out" 2>"$work/err"
status=$?
set -e
[ $status = 2 ] || fail "--check without USER.LOG ended with $status"
mv USER.OLD USER.LOG

for line in "--export csv /NB" "/FILE --export csv" "--check /lptlog" "--export xml" \
  "--import" "--check more"; do
  set +e
  # shellcheck disable=SC2086  # the words are the command line
  "$korva" $line </dev/null >"$work/out" 2>"$work/err"
  status=$?
  set -e
  [ $status = 2 ] || fail "'$line' ended with $status"
  grep -q "^usage: korva --export" "$work/err" || fail "'$line' showed no usage"
  [ ! -e KORVA.LOG ] || fail "'$line' printed the listing"
done
echo "exchange_cli passed"
