#!/usr/bin/env bash
# glyphaudit demo: stores records with characters outside code page 1252 in the sample database,
# runs glyphaudit analyze_tables on it and shows the console summaries and the report file.
# Runs in the $LUMARC_HOME the caller set up (demo/run.sh makes a temporary one).
set -euo pipefail

prefix=${1:?usage: glyphaudit_demo.sh <installation prefix>}
demo_dir="$prefix/Lumarc/demo"
set_name=GLYPHDEMO
work=$(mktemp -d "${TMPDIR:-/tmp}/glyphaudit-demo-XXXXXX")
trap 'rm -rf "$work"' EXIT

"$demo_dir/glyphaudit_demo_data" "$set_name"

echo
echo "\$ glyphaudit analyze_tables $set_name SAMPL admin - 1252 report.txt -all"
echo "  (the password is read from standard input)"
status=0
echo admin-secret | "$prefix/Lumarc/glyphaudit" analyze_tables "$set_name" SAMPL admin - 1252 \
  "$work/report.txt" -all || status=$?
echo "exit status: $status"
if [[ -f "$work/report.txt" ]]; then
  echo
  echo "--- report.txt"
  cat "$work/report.txt"
fi

echo
echo "\$ glyphaudit analyze_tables $set_name SAMPL admin - 1252 report.xml -xml Defect"
echo admin-secret | "$prefix/Lumarc/glyphaudit" analyze_tables "$set_name" SAMPL admin - 1252 \
  "$work/report.xml" -xml Defect > /dev/null
echo "--- report.xml"
cat "$work/report.xml"
