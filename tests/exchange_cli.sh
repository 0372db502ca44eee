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

for file in users.csv users.jsonl; do
  out=$("$korva" --import "$work/$file" </dev/null 2>"$work/err") || fail "import of $file"
  grep -q "200 rows, 0 users edited, 0 added" <<<"$out" || fail "import of $file said: $out"
  [ "$(sum)" = "$before" ] || fail "the unchanged $file changed USER.LOG"
  [ ! -e Node.Log ] || fail "the unchanged $file wrote an activity line"
  [ ! -e USER.SOL ] || fail "the unchanged $file made a safety copy"
done

# A reader that stops early ends the export, the check and a dry run as it ends cat: by SIGPIPE
# (status 128 + 13), saying nothing. A full disk is still an error.
"$make_board" "$work/large" 5000 1 >/dev/null
mkdir "$work/zeros"
head -c 1000000 /dev/zero >"$work/zeros/USER.LOG"
{
  printf 'Record,Comments\r\n'
  for ((n = 1; n <= 5000; n++)); do printf '%d,piped %d\r\n' $n $n; done
} >"$work/piped.csv"
for run in "large --export csv" "large --export json" "zeros --check" \
  "large --import ../piped.csv --dry-run"; do
  read -r dir args <<<"$run"
  set +e
  # shellcheck disable=SC2086  # the words are the command line
  (cd "$work/$dir" && "$korva" $args </dev/null 2>"$work/err" | head -1 >/dev/null
    exit "${PIPESTATUS[0]}")
  status=$?
  set -e
  [ $status = 141 ] || fail "'$run' into a pipe closed early ended with $status"
  [ ! -s "$work/err" ] || fail "'$run' into a pipe closed early said: $(cat "$work/err")"
done
# An import says what it did only once every change is made: a reader gone by then ends it the
# same way, its work done.
set +e
(cd "$work/large" && "$korva" --import ../piped.csv </dev/null 2>"$work/err" | true
  exit "${PIPESTATUS[0]}")
status=$?
set -e
[ $status = 141 ] || [ $status = 0 ] || fail "an import into a closed pipe ended with $status"
[ ! -s "$work/err" ] || fail "an import into a closed pipe said: $(cat "$work/err")"
[ "$(grep -o 'Edited User #' "$work/large/Node.Log" | wc -l)" = 5000 ] ||
  fail "an import into a closed pipe did not make every change"
set +e
(cd "$work/large" && "$korva" --export csv </dev/null >/dev/full 2>"$work/err")
status=$?
set -e
[ $status = 1 ] || fail "an export to a full disk ended with $status"
grep -q "error 61: Disk Full (standard output)" "$work/err" || fail "full disk: $(cat "$work/err")"

# A demo board holds no two users of the same name or stem.
"$make_board" "$work/small" 2000 1 >/dev/null
cd "$work/small"
"$korva" --check >"$work/out" 2>"$work/err" || fail "--check of a sound board: $(cat "$work/out")"
[ ! -s "$work/out" ] || fail "--check of a sound board said something"
printf 'x' >>USER.LOG
set +e
"$korva" --check >"$work/out" 2>"$work/err"
status=$?
set -e
[ $status = 1 ] || fail "--check with a partial tail ended with $status"
grep -q "partial record of 1 bytes after record 2000" "$work/out" || fail "no finding of the tail"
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
