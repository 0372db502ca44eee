#!/usr/bin/env bash
# Files written by the tools a sysop edits with, imported by the real binary: Python's csv
# module (CR LF, LF and CR line ends, a header of a few columns) and jq through standard input.
# Each import does what its dry run said: the export afterwards is the export before with the
# cells the file changed, and nothing else.
# usage: exchange_tools.sh KORVA MAKE_DEMO_BOARD
set -euo pipefail
source "$(dirname "$0")/unattended_lib.sh"
command -v jq >/dev/null || { echo "jq is missing (scripts/install-deps installs it)"; exit 77; }
board="$work/board"
"$make_board" "$board" 60 3 >/dev/null
cd "$board"

# The export before and after must differ in exactly the cells named: RECORD:COLUMN=VALUE ...
# (UserLevel and Deleted of a changed record are worked out again, and not compared).
same_but() {
  python3 - "$work/before.csv" "$work/after.csv" "$@" <<'PY' || fail "the import did not do what the file said"
import csv, sys
before = list(csv.DictReader(open(sys.argv[1], newline='', encoding='utf-8')))
after = list(csv.DictReader(open(sys.argv[2], newline='', encoding='utf-8')))
changed = {}
for change in sys.argv[3:]:
    where, value = change.split('=', 1)
    record, column = where.split(':')
    changed.setdefault(record, {})[column] = value
assert len(before) == len(after), (len(before), len(after))
for b, a in zip(before, after):
    want = dict(b)
    want.update(changed.get(b['Record'], {}))
    for column in want:
        if b['Record'] in changed and column in ('UserLevel', 'Deleted'):
            continue
        assert a[column] == want[column], (b['Record'], column, a[column], want[column])
PY
}

# A spreadsheet's edit, saved by Python's DictWriter with each kind of line end: the level
# changes, UserLevel keeps what the export wrote.
for end in crlf lf cr; do
  "$korva" --export csv >"$work/before.csv" 2>"$work/err" || fail "export"
  python3 - "$work/before.csv" "$work/edit.csv" "$end" <<'PY'
import csv, sys
rows = list(csv.DictReader(open(sys.argv[1], newline='', encoding='utf-8')))
ending = {'crlf': '\r\n', 'lf': '\n', 'cr': '\r'}[sys.argv[3]]
with open(sys.argv[2], 'w', newline='', encoding='utf-8') as f:
    w = csv.DictWriter(f, fieldnames=list(rows[0].keys()), lineterminator=ending)
    w.writeheader()
    for r in rows:
        if r['Record'] in ('2', '3', '41'):
            r['SecurityLevel'] = '20' if r['SecurityLevel'] != '20' else '30'
            r['Comments'] = 'Boise, ID "%s"' % sys.argv[3]
        w.writerow(r)
PY
  dry=$("$korva" --import "$work/edit.csv" --dry-run 2>"$work/err") || fail "dry run ($end)"
  [ "$(grep -c '^Record ' <<<"$dry")" = 6 ] || fail "dry run ($end) said: $dry"
  grep -q '^Record 41 (.*): Comments ".*" -> "Boise, ID \\"'"$end"'\\""' <<<"$dry" ||
    fail "dry run ($end) said: $dry"
  "$korva" --import "$work/edit.csv" >"$work/out" 2>"$work/err" || fail "import ($end)"
  grep -q "60 rows, 3 users edited, 0 added" "$work/out" || fail "import ($end): $(cat "$work/out")"
  "$korva" --export csv >"$work/after.csv" 2>"$work/err" || fail "export"
  changes=()
  for n in 2 3 41; do
    level=$(grep -o "^Record $n (.*): SecurityLevel [0-9]* -> [0-9]*" <<<"$dry" | sed 's/.* //')
    changes+=("$n:SecurityLevel=$level" "$n:Comments=Boise, ID \"$end\"")
  done
  same_but "${changes[@]}"
done

# Two columns only, from Python's csv writer.
"$korva" --export csv >"$work/before.csv" 2>"$work/err" || fail "export"
python3 - "$work/before.csv" "$work/levels.csv" <<'PY'
import csv, sys
rows = list(csv.reader(open(sys.argv[1], newline='', encoding='utf-8')))
with open(sys.argv[2], 'w', newline='', encoding='utf-8') as f:
    w = csv.writer(f)
    w.writerow(['Record', 'SecurityLevel'])
    w.writerow(['7', '55'])
PY
"$korva" --import "$work/levels.csv" >"$work/out" 2>"$work/err" || fail "import of two columns"
"$korva" --export csv >"$work/after.csv" 2>"$work/err" || fail "export"
same_but "7:SecurityLevel=55"

# jq through a pipe: standard input, read twice through a private copy.
"$korva" --export csv >"$work/before.csv" 2>"$work/err" || fail "export"
"$korva" --export json 2>"$work/err" |
  jq -c 'if .Record == 5 then .SecurityLevel = 21 | .Comments = "from jq" else . end' \
    >"$work/edit.jsonl"
dry=$("$korva" --import - --dry-run <"$work/edit.jsonl" 2>"$work/err") || fail "dry run of -"
grep -q "^Dry run of standard input: 60 rows, 1 users would be edited (2 fields)" <<<"$dry" ||
  fail "dry run of - said: $dry"
jq -c '.' "$work/edit.jsonl" | "$korva" --import - >"$work/out" 2>"$work/err" ||
  fail "import of -"
grep -q "60 rows, 1 users edited" "$work/out" || fail "import of -: $(cat "$work/out")"
"$korva" --export csv >"$work/after.csv" 2>"$work/err" || fail "export"
same_but "5:SecurityLevel=21" "5:Comments=from jq"

# A bare word is no JSON value, and an import that is refused exits 1.
set +e
printf '{"Record":1,"Comments":hello}\n' | "$korva" --import - >"$work/out" 2>"$work/err"
status=$?
set -e
[ $status = 1 ] || fail "a bare word ended with $status"
grep -q 'standard input:1: byte 24: "hello" is no JSON value' "$work/err" || fail "no fault"
echo "exchange_tools passed"
