#!/usr/bin/env bash
# The catalogue recipe of the manual page and README: a scan in JSON Lines
# loaded into SQLite and asked for savesets by date, the largest files and
# the damaged ones.
#   check_catalogue.sh BCKINFO SAMPLES_DIR
set -euo pipefail
bckinfo=$1
samples=$2
fail() { echo "FAIL: $*" >&2; exit 1; }
command -v sqlite3 >/dev/null || { echo "sqlite3 is not installed: apt-get install sqlite3" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tree/2011/reports" "$work/tree/old" "$work/tree/tapes"
cp "$samples/reports.bck" "$work/tree/2011/reports/REPORTS"
cp "$samples/reports-damaged.bck" "$work/tree/2011/reports/copy.a"
cp "$samples/projects.bck" "$work/tree/2011/projects.sav"
cp "$samples/data-encrypted.bck" "$work/tree/old/data"
cp "$samples/site1.tap" "$work/tree/tapes/"
printf 'not a saveset\n' > "$work/tree/old/notes.txt"

cd "$work"
status=0
"$bckinfo" -r -j -l --check tree > sets.jsonl || status=$?
[ "$status" = 1 ] || fail "the scan's status is $status, not 1 (damaged and cut savesets)"
sqlite3 catalogue.db <<'SQL' > answers.txt
CREATE TABLE sets(doc TEXT);
INSERT INTO sets SELECT value FROM json_each(
  '[' || replace(rtrim(readfile('sets.jsonl'), char(10)), char(10), ',') || ']');
SELECT count(*) FROM sets;
SELECT '--';
SELECT doc->>'file', doc->>'$.summary.save_set', doc->>'$.summary.date'
  FROM sets ORDER BY doc->>'$.summary.date', doc->>'file';
SELECT '--';
SELECT doc->>'file', f.value->>'name', f.value->>'bytes'
  FROM sets, json_each(doc->'files') AS f ORDER BY f.value->>'bytes' DESC, f.value->>'name' LIMIT 2;
SELECT '--';
SELECT doc->>'file', doc->>'$.check.verdict' FROM sets WHERE doc->>'$.check.verdict' <> 'intact'
  ORDER BY doc->>'file';
SQL
expected=$(cat <<'EOF2'
6
--
tree/old/data|DATA.BCK|1999-03-01T08:05:00.00
tree/tapes/site1.tap|DISK.BCK|2004-07-15T14:32:05.67
tree/2011/projects.sav|PROJECTS.BCK|2011-10-03T18:42:07.31
tree/2011/reports/REPORTS|REPORTS.BCK|2011-10-03T18:42:07.31
tree/2011/reports/copy.a|REPORTS.BCK|2011-10-03T18:42:07.31
tree/tapes/site1.tap|PROJECTS.BCK|2011-10-03T18:42:07.31
--
EOF2
)
got=$(head -n 9 answers.txt)
[ "$got" = "$expected" ] || fail "savesets by date:
$(cat answers.txt)"
largest=$(awk '/^--$/{n++; next} n==2' answers.txt)
[ "$(echo "$largest" | wc -l)" = 2 ] || fail "the largest files: $largest"
damaged=$(awk '/^--$/{n++; next} n==3' answers.txt)
echo "$damaged" | grep -qx 'tree/2011/reports/copy.a|damaged' || fail "the damaged ones: $damaged"
echo "$damaged" | grep -q 'tree/2011/reports/REPORTS' && fail "an intact saveset among the damaged: $damaged"
echo "catalogue: $(head -n 1 answers.txt) savesets"
