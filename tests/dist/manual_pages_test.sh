#!/usr/bin/env bash
# manual_pages_test.sh DIST CLI: corvale(1) and corvale-cli(1) format without a warning
# from groff, and corvale-cli(1) describes every command and option that
# `corvale-cli --help` lists, each command's synopsis with exactly its options.
source "$(dirname "$0")/scratch.sh"
need groff
dist=$1
cli=$2

for page in corvale.1 corvale-cli.1; do
  report=$(groff -man -ww -z "$dist/man/$page" 2>&1) || fail "groff $page: $report"
  [[ -z $report ]] || fail "groff warns about $page: $report"
done

# The page as plain text, unhyphenated, one paragraph a line.
text=$(groff -man -Tascii -P-cbou -rLL=1000n -rHY=0 "$dist/man/corvale-cli.1" 2>/dev/null)
section() { sed -n "/^$1:/,/^\$/p" | sed -n 's/^  \([^ ]*\).*/\1/p'; }
for command in $("$cli" --help | section Subcommands); do
  synopsis=$(grep -m1 "^ *corvale-cli $command " <<<"$text")
  [[ -n $synopsis ]] || fail "corvale-cli(1) has no synopsis of $command"
  options=" $("$cli" "$command" --help | section Options | tr ',\n' '  ') "
  for option in $(grep -oE -- '(^| |\[)--?[a-z][a-z-]*' <<<"$synopsis" | tr -d ' ['); do
    [[ $options == *" $option "* ]] || fail "the synopsis of corvale-cli $command has $option, which it lacks"
  done
  for names in $("$cli" "$command" --help | section Options); do
    [[ $names == -h,--help ]] && continue
    found=no
    for option in ${names//,/ }; do
      grep -qe "$option\\b" <<<"$synopsis" && found=yes
    done
    [[ $found == yes ]] || fail "the synopsis of corvale-cli $command lacks $names"
    grep -qe "^ *\(${names//,/\\|}\)\\b" <<<"$text" ||
      fail "corvale-cli(1) describes no option $names"
  done
done
for option in $("$cli" --help | section Options | tr ',' ' '); do
  grep -qe "$option\\b" <<<"$text" || fail "corvale-cli(1) does not describe $option"
done
finish
