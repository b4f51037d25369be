#!/usr/bin/env bash
# desktop_entry_test.sh DIST: the desktop entry passes desktop-file-validate, starts the
# window on the file it is given, and names the types the program opens: the ROM image
# type that corvale.xml defines and Palm database files, whose type the system's
# shared-mime-info defines and corvale.xml must leave alone.
source "$(dirname "$0")/scratch.sh"
need desktop-file-validate
dist=$1
entry=$dist/corvale.desktop

report=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate: $report"
[[ -z $report ]] || fail "desktop-file-validate has remarks: $report"

value() { sed -n "s/^$1=//p" "$entry"; }
expect Exec 'corvale %f' "$(value Exec)"
expect Icon corvale "$(value Icon)"
expect MimeType 'application/x-palm-rom;' "$(value MimeType)"

grep -q 'type="application/x-palm-rom"' "$dist/corvale.xml" || fail "corvale.xml lacks the ROM type"
grep -q 'vnd\.palm"' "$dist/corvale.xml" && fail "corvale.xml defines application/vnd.palm again"
if [[ -d /usr/share/mime ]]; then
  grep -qx 'application/vnd.palm' /usr/share/mime/types ||
    fail "the system's shared-mime-info does not know application/vnd.palm"
fi
finish
