# Sourced by the tests of what is installed: a scratch folder that is removed at exit,
# a skip when a tool is missing (exit 77, which CTest reports as skipped), and a
# count of failed checks that sets the exit status.
set -uo pipefail
scratch=$(mktemp -d "${TMPDIR:-/tmp}/corvale-dist.XXXXXX") || exit 1
trap 'rm -rf "$scratch"' EXIT
failures=0

need() {
  local tool
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null 2>&1; then
      echo "skipped: $tool is not installed (tools/install-deps installs it)"
      exit 77
    fi
  done
}

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# expect WHAT EXPECTED ACTUAL
expect() {
  [[ $2 == "$3" ]] || fail "$1: expected [$2], got [$3]"
}

finish() {
  if ((failures > 0)); then
    echo "$failures check(s) failed" >&2
    exit 1
  fi
  exit 0
}
