#!/usr/bin/env bash
# Every program under tools/, bench/ and tests/ that takes arguments answers
# --help with status 0 and its usage, refuses an unknown option with a usage
# line and status 2, and writes no folder named after either option; each
# bad value of the table below is refused with a message naming it.
#
#   options_test.sh SOURCE_DIR PROGRAM...
# Each PROGRAM is a built binary, a .sh script (run with bash) or a .py
# script (run with python3); the script's own list of scripts is added.
set -euo pipefail
usage="usage: options_test.sh SOURCE_DIR PROGRAM..."
case "${1:-}" in
  -h | --help) echo "$usage"; exit 0 ;;
  -* | "") echo "$usage" >&2; exit 2 ;;
esac
src=$1
shift

programs=("$@"
  "$src/tools/deps.sh" "$src/tools/play.sh" "$src/tools/test.sh" "$src/tools/screenshot.sh"
  "$src/tools/plot_cost.sh" "$src/tools/check_includes.py" "$src/tools/coverage.sh"
  "$src/tests/fuzz/run_short_fuzz.sh" "$src/tests/fuzz/make_seeds.py"
  "$src/tests/install/install_test.sh" "$src/tests/tools/options_test.sh"
  "$src/tests/tools/plot_cost_test.sh")

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/cwd"
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

run() {
  local program=$1
  shift
  case "$program" in
    *.sh) (cd "$tmp/cwd" && bash "$program" "$@") ;;
    *.py) (cd "$tmp/cwd" && python3 "$program" "$@") ;;
    *) (cd "$tmp/cwd" && "$program" "$@") ;;
  esac
}

for program in "${programs[@]}"; do
  name=${program#"$src/"}
  [ -f "$program" ] || { fail "$name: not there"; continue; }

  status=0
  run "$program" --help >"$tmp/out" 2>"$tmp/err" || status=$?
  [ "$status" -eq 0 ] || fail "$name --help: status $status"
  [ -s "$tmp/out" ] || fail "$name --help: nothing on standard output"
  # A usage line, a synopsis naming --help, or GoogleTest's list of flags.
  grep -qiE 'usage|--help|--gtest_filter' "$tmp/out" || fail "$name --help: no usage"

  status=0
  run "$program" --no-such-option >"$tmp/out" 2>"$tmp/err" || status=$?
  [ "$status" -eq 2 ] || fail "$name --no-such-option: status $status, not 2"
  grep -qi 'usage' "$tmp/err" || fail "$name --no-such-option: no usage line on standard error"

  if [ -n "$(ls -A "$tmp/cwd")" ]; then
    fail "$name wrote into its working directory: $(ls -A "$tmp/cwd")"
    rm -rf "$tmp/cwd" && mkdir "$tmp/cwd"
  fi
  echo "ok: $name"
done

# Bad values: each row names a program (by its file name among those above),
# the status it must end with, a text its message on standard error must
# hold, and the arguments. A refusal comes at once, before any work starts
# (one that starts to run instead meets the test's time limit).
program_named() {
  local p
  for p in "${programs[@]}"; do
    [ "$(basename "$p")" = "$1" ] && { echo "$p"; return 0; }
  done
  return 1
}
refuses() {
  local name=$1 want=$2 text=$3 program status=0 before=$failures
  shift 3
  program="$(program_named "$name")" || { fail "$name: not among the programs"; return; }
  run "$program" "$@" >"$tmp/out" 2>"$tmp/err" || status=$?
  [ "$status" -eq "$want" ] || fail "$name $*: status $status, not $want"
  grep -qF -- "$text" "$tmp/err" || fail "$name $*: no '$text' on standard error: $(cat "$tmp/err")"
  [ "$failures" -ne "$before" ] || echo "ok: $name $* refused"
}

# The benchmark: an unknown scene, ticks that are not a whole number from 1
# to 100000.
refuses tarvello_bench 2 '--only: no scene named "nonsense"' --only=nonsense
refuses tarvello_bench 2 '--only: no scene named ""' --only=
for ticks in 5x 0 -3 +5 "" " 5" 1.5 100001 99999999999; do
  refuses tarvello_bench 2 "--ticks: \"$ticks\" is not a whole number from 1 to 100000" \
    "--ticks=$ticks"
done

# Nothing named after an option anywhere in the source tree (the default
# output folders of the image tool and the seed writer lie there).
stray="$(find "$src" \( -name --help -o -name --no-such-option \) -print)"
[ -z "$stray" ] || fail "written under an option's name: $stray"

[ "$failures" -eq 0 ] || { echo "$failures failures" >&2; exit 1; }
echo "every program answers --help and refuses an unknown option"
