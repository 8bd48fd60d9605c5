#!/usr/bin/env bash
# Runs the demo of the sample installation: every deliverable that exists is driven as its host
# would drive it, against a temporary $LUMARC_HOME that is removed afterwards.
set -euo pipefail

prefix=${1:?usage: run.sh <installation prefix>}
prefix=$(cd "$prefix" && pwd)
demo_dir="$prefix/Lumarc/demo"

work=$(mktemp -d "${TMPDIR:-/tmp}/lumarc-demo-XXXXXX")
trap 'rm -rf "$work"' EXIT
export LUMARC_HOME="$work/home"
export TEMP="$work/tmp"
export LUMARC_DEBUG_LOG="$work/debug.log"
mkdir -p "$LUMARC_HOME" "$TEMP"

step() { printf '\n== %s\n' "$*"; }

echo "Lumarc sample installation in $prefix"
echo "temporary home: $LUMARC_HOME"

if [[ -x "$demo_dir/store_demo" ]]; then
  step "record store: the sample installation is built and shown"
  "$demo_dir/store_demo"
fi

if [[ -x "$demo_dir/deskclient_demo" ]]; then
  step "deskpanes: the desktop client starts, shows alice's workspace, runs a saved query and changes a folder's permissions"
  "$demo_dir/deskclient_demo" DESKDEMO
fi

if [[ -x "$demo_dir/vaultauto_demo" ]]; then
  step "VaultAuto: a connection set set up and a schema designed through the automation server"
  "$demo_dir/vaultauto_demo" VAULTDEMO
fi

if [[ -x "$demo_dir/recintake_demo" ]]; then
  step "recintake: sample records imported from XML packets"
  "$demo_dir/recintake_demo" IMPORTDEMO
fi

if [[ -x "$demo_dir/bundlemove_demo" ]]; then
  step "bundlemove: the sample records and a workspace folder exported as XML"
  "$demo_dir/bundlemove_demo" EXPORTDEMO "$work/export"
fi

if [[ -x "$demo_dir/postrider_demo" && -x "$prefix/Lumarc/lmmailhost" ]]; then
  step "postrider: mails handed to the mail handler: a record submitted, a query answered by mail"
  "$demo_dir/postrider_demo" "$work/inbox"
  "$prefix/Lumarc/lmmailhost" postrider.MessageHandler default:SAMPL "$work/inbox"
  echo "the record the mail submitted:"
  sqlite3 "$LUMARC_HOME/default/SAMPL.db" \
    "SELECT id, headline, severity FROM Defect WHERE headline = 'Printer catches fire';"
  for answer in "$LUMARC_HOME"/mail/outbox/*.eml; do
    [[ -e "$answer" ]] || continue
    echo "--- answer mail $(basename "$answer")"; cat "$answer"
  done
  rm -f "$LUMARC_HOME"/mail/outbox/*.eml
fi

if [[ -x "$demo_dir/alertrules_demo" ]]; then
  step "alertrules: a defect resolved; its e-mail rule sends the notification mail"
  "$demo_dir/alertrules_demo" RULESDEMO
fi

if [[ -x "$demo_dir/glyphaudit_demo.sh" ]]; then
  step "glyphaudit: records with characters outside code page 1252 are found and reported"
  "$demo_dir/glyphaudit_demo.sh" "$prefix"
fi

if [[ -f "$demo_dir/perlskiff_demo.pl" ]]; then
  step "PerlSkiff: a Perl script loads the module and asks it everything"
  perl -I "$prefix/Lumarc/perl5" "$demo_dir/perlskiff_demo.pl"
fi

if [[ -x "$demo_dir/helpjump_demo" ]]; then
  step "helpjump: a client program opens a help page through the registered browser"
  "$demo_dir/helpjump_demo"
fi

if [[ -x "$demo_dir/javaferry_demo.sh" ]]; then
  step "javaferry: a Java program loads the bridge and calls native methods of the Java API"
  "$demo_dir/javaferry_demo.sh" "$prefix"
fi

if [[ -s "$LUMARC_DEBUG_LOG" ]]; then
  step "debugger output written during the demo"
  cat "$LUMARC_DEBUG_LOG"; echo
fi

step "demo finished"
