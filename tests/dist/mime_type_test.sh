#!/usr/bin/env bash
# mime_type_test.sh DIST DEMO_ROM_TOOL: corvale.xml compiled by update-mime-database into
# a scratch data folder; xdg-mime then tells ROM images by their card signature, at the
# start of the file or after a leading block of 32768 or 65536 bytes, whatever the file
# is called, and takes no other file for one.
source "$(dirname "$0")/scratch.sh"
# xdg-mime asks mimetype (File::MimeInfo), which reads the compiled database, when no
# desktop environment is running.
need update-mime-database xdg-mime mimetype
dist=$1
demo=$2

export XDG_DATA_HOME=$scratch/home
export XDG_DATA_DIRS=$scratch/data:/usr/share
export XDG_CURRENT_DESKTOP=X-Generic
mkdir -p "$XDG_DATA_HOME" "$scratch/data/mime/packages"
cp "$dist/corvale.xml" "$scratch/data/mime/packages/"
report=$(update-mime-database "$scratch/data/mime" 2>&1) || fail "update-mime-database: $report"
[[ -z $report ]] || fail "update-mime-database has remarks: $report"
[[ -s $scratch/data/mime/magic ]] || fail "update-mime-database wrote no magic"

files=$scratch/files
mkdir "$files"
"$demo" "$files/plain.rom"
"$demo" --leading-block "$files/palmv.rom"
cp "$files/plain.rom" "$files/no-extension"
{ head -c 65536 /dev/zero; cat "$files/plain.rom"; } >"$files/m515.rom"
head -c 65600 /dev/zero >"$files/zeros.rom"
# The signature one block too far in, or a byte off, is not a ROM.
{ head -c 16384 /dev/zero; cat "$files/plain.rom"; } >"$files/shifted.rom"
printf '\xFE\xED\xBE\xEF' | dd of="$files/zeros.rom" bs=1 seek=9 conv=notrunc status=none

while read -r name type; do
  expect "$name" "$type" "$(xdg-mime query filetype "$files/$name" 2>&1)"
done <<'TABLE'
plain.rom     application/x-palm-rom
palmv.rom     application/x-palm-rom
no-extension  application/x-palm-rom
m515.rom      application/x-palm-rom
zeros.rom     application/octet-stream
shifted.rom   application/octet-stream
TABLE
finish
