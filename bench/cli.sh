#!/usr/bin/env bash
# Times `corvale-cli verify` on a 2097152-byte ROM against `corvale-readfile`, a program
# that only reads the same file whole and exits, and prints both figures and their ratio.
# verify must stay within twice the time of the plain read.
#
#   bench/cli.sh [BUILD_DIR] [ROM]
#
# BUILD_DIR defaults to build/default (an optimised build); without ROM a full-size ROM is
# laid out in a scratch folder by corvale-bench-rom. Uses hyperfine when it is installed,
# else a timed loop.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/default}
cli="$build/src/cli/corvale-cli"
readfile="$build/bench/readfile/corvale-readfile"
for program in "$cli" "$readfile"; do
  [ -x "$program" ] || { echo "bench/cli.sh: $program is not built" >&2; exit 2; }
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/corvale-cli-bench.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
if [ $# -ge 2 ]; then
  rom=$2
else
  rom="$scratch/Full.rom"
  "$build/bench/readfile/corvale-bench-rom" "$rom"
fi
size=$(stat -c %s "$rom")
[ "$size" -eq 2097152 ] || echo "bench/cli.sh: note: $rom has $size bytes, not 2097152" >&2
"$cli" verify "$rom" >/dev/null || { echo "bench/cli.sh: verify refuses $rom" >&2; exit 1; }

if command -v hyperfine >/dev/null; then
  hyperfine --warmup 20 --min-runs 200 -N \
    --export-csv "$scratch/times.csv" \
    "$readfile $rom" "$cli verify $rom" >&2
  # One row per command, in the order given: command,mean,stddev,median,... in seconds.
  read -r readMs verifyMs < <(awk -F, 'NR > 1 { printf "%s%.4f", (NR > 2 ? " " : ""), $4 * 1000 }
                                      END { print "" }' "$scratch/times.csv")
  measure="median of hyperfine runs"
else
  runs=500
  loop() {
    local start end
    start=$(date +%s%N)
    for ((i = 0; i < runs; i++)); do "$@" >/dev/null; done
    end=$(date +%s%N)
    awk -v s="$start" -v e="$end" -v n="$runs" 'BEGIN { printf "%.4f", (e - s) / n / 1000000 }'
  }
  loop "$readfile" "$rom" >/dev/null  # warm the page cache
  readMs=$(loop "$readfile" "$rom")
  verifyMs=$(loop "$cli" verify "$rom")
  measure="mean of $runs runs"
fi

ratio=$(awk -v v="$verifyMs" -v r="$readMs" 'BEGIN { printf "%.2f", v / r }')
echo "ROM: $size bytes ($measure)"
echo "corvale-readfile:   $readMs ms"
echo "corvale-cli verify: $verifyMs ms"
echo "ratio:              $ratio (limit 2.00)"
awk -v q="$ratio" 'BEGIN { exit !(q <= 2.0) }' || { echo "verify is slower than twice the plain read" >&2; exit 1; }
