# Sourced by the tests of the unattended listing: KORVA and the board maker from the arguments,
# a scratch directory, and a failure that shows what KORVA wrote to standard error ($work/err).
korva=$(realpath "$1")
make_board=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*"
  echo "--- stderr ---"
  cat "$work/err" 2>/dev/null || true
  exit 1
}
