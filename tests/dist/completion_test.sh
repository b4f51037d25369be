#!/usr/bin/env bash
# completion_test.sh DIST CLI DEMO_ROM_TOOL: the bash completion of corvale-cli offers
# exactly the commands and options that `corvale-cli --help` lists, the files each place takes,
# and the names of the databases of the ROM on the line, quoted for the shell; and the
# completion of corvale offers ROM files. Completing never runs what the line holds.
source "$(dirname "$0")/scratch.sh"
dist=$1
cli=$2
demo=$3
source "$dist/completion/corvale-cli"
source "$dist/completion/corvale"

# complete FUNCTION WORD...: the words of the line, the last one being completed; prints
# the offers one a line, sorted.
complete_line() {
  local function=$1
  shift
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  COMPREPLY=()
  "$function"
  ((${#COMPREPLY[@]} == 0)) || printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort
}
offers() { complete_line _corvale_cli "$cli" "$@" | tr '\n' ' ' | sed 's/ $//'; }

# Exactly the commands and options that the program's help lists.
section() {  # the first word of each line of one section of a help text
  sed -n "/^$1:/,/^\$/p" | sed -n 's/^  \([^ ]*\).*/\1/p'
}
sorted() { tr ' ,' '\n\n' | sed '/^$/d' | LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//'; }
commands=$("$cli" --help | section Subcommands)
[[ -n $commands ]] || fail "no commands in corvale-cli --help"
expect "the commands" "$(sorted <<<"$commands")" "$(offers '' | sorted)"
for command in $commands; do
  expect "the options of $command" "$("$cli" "$command" --help | section Options | sorted)" \
    "$(offers "$command" rom.rom - | sorted)"
done
expect "a command's beginning" "remove" "$(offers re)"
expect "options before a command" "--help --version" "$(offers --)"

# Files: ROMs and folders for the ROM, database files and folders for add, anything for -o.
files=$scratch/files
mkdir -p "$files/folder"
touch "$files/"{a.prc,b.PDB,c.txt,d.ROM}
"$demo" "$files/my demo.rom"
rom="$files/my\\ demo.rom"
expect "ROM files" "$files/d.ROM $files/folder $files/my demo.rom" "$(offers add "$files/")"
expect "database files" "$files/a.prc $files/b.PDB $files/folder" \
  "$(offers add "$rom" "$files/")"
expect "-o" "$files/a.prc $files/b.PDB $files/c.txt $files/d.ROM $files/folder $files/my demo.rom" \
  "$(offers remove "$rom" -o "$files/")"
expect "--overlays" "no yes" "$(offers remove "$rom" --overlays '')"
expect "--overlays=" "yes" "$(offers remove "$rom" --overlays = y)"
expect "the window's ROM files" "$files/d.ROM $files/folder $files/my demo.rom" \
  "$(complete_line _corvale corvale "$files/" | tr '\n' ' ' | sed 's/ $//')"

# Database names of the ROM given, however the ROM's name is quoted, and after options.
expect "names" 'MemoDB Memo\ Pad' "$(offers remove "$rom" Memo)"
expect "names, ROM in quotes" 'Address\ Book Address\ Book_enUS' \
  "$(offers remove "'$files/my demo.rom'" --overlays=no -o out.rom 'Address\ B')"
expect "names to extract" "14" "$(complete_line _corvale_cli "$cli" extract "$rom" '' | wc -l)"
expect "names of no ROM" "" "$(offers remove "$files/missing.rom" '')"

# The line is read, never run.
offers remove "\$(touch $files/ran)" '' >/dev/null
offers remove "$rom" "\`touch $files/ran\`" >/dev/null
[[ ! -e $files/ran ]] || fail "completing ran a command from the line"
finish
