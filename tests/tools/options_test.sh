#!/usr/bin/env bash
# Every program under tools/, bench/ and tests/ that takes arguments answers
# --help with status 0 and its usage, refuses an unknown option with a usage
# line and status 2, and writes no folder named after either option. Then a
# table of bad values (arguments, environment settings, the build's options):
# each is refused with status 2 (cmake: 1, its status for any error) and a
# message naming where it came from, before the program does anything else;
# the good values beside them are taken.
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
[ -f "$src/tools/test.sh" ] || { echo "SOURCE_DIR: \"$src\" is not the source tree" >&2; exit 2; }
shift

programs=("$@"
  "$src/tools/deps.sh" "$src/tools/play.sh" "$src/tools/test.sh" "$src/tools/screenshot.sh"
  "$src/tools/plot_cost.sh" "$src/tools/check_includes.py" "$src/tools/coverage.sh"
  "$src/tests/fuzz/run_short_fuzz.sh" "$src/tests/fuzz/make_seeds.py"
  "$src/tests/fuzz/run_library_fuzz.sh" "$src/tests/fuzz/fetch_library_loader.sh"
  "$src/tests/fuzz/run_valgrind_replay.sh" "$src/tests/install/install_test.sh"
  "$src/tests/tools/options_test.sh" "$src/tests/tools/plot_cost_test.sh"
  "$src/tests/tools/bench_header_test.sh")

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/cwd"
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# What a program would go on to do once it took a value, stubbed: a check
# that lets a bad value through then ends with status 97, and builds,
# installs or runs nothing.
real_cmake=$(command -v cmake)
mkdir "$tmp/stubs"
for stub in cmake ctest apt-get sudo dpkg-query valgrind Xvfb gnuplot nice; do
  printf '#!/bin/sh\necho "%s $*" >>"%s"\nexit 97\n' "$stub" "$tmp/stubs.log" >"$tmp/stubs/$stub"
  chmod +x "$tmp/stubs/$stub"
done
export PATH="$tmp/stubs:$PATH"

# run PROGRAM ARG...: in an empty folder, with $setting (NAME=VALUE) when set.
setting=""
run() {
  local program=$1
  shift
  local how=()
  case "$program" in
    *.sh) how=(bash) ;;
    *.py) how=(python3) ;;
  esac
  (cd "$tmp/cwd" && env ${setting:+"$setting"} "${how[@]}" "$program" "$@")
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

# ------------------------------------------------------------ bad values
#
# program | setting | arguments | status | standard error holds
#
# A program is a path under the source tree or the name of a built one among
# the PROGRAMs. @tmp is a scratch folder holding a plain file (file), an empty
# folder (empty), a program that ends with status 97 (program) and a work
# folder that must still be there afterwards (work); @src the source tree.
# @tmp/configure.sh is the real cmake configuring the source tree into a
# fresh folder.
# Arguments are split at spaces. Status 97 is a value taken: the program went
# on to what the stubs stand for.
table() {
  cat <<'ROWS'
tools/test.sh                   | TARVELLO_JOBS=abc            |                       | 2 | TARVELLO_JOBS: "abc"
tools/test.sh                   | TARVELLO_JOBS=0              |                       | 2 | TARVELLO_JOBS: "0"
tools/test.sh                   | TARVELLO_JOBS=-3             |                       | 2 | TARVELLO_JOBS: "-3"
tools/test.sh                   | TARVELLO_JOBS=1025           |                       | 2 | TARVELLO_JOBS: "1025"
tools/test.sh                   | TARVELLO_JOBS=4              | --no-such-option      | 2 | usage
tools/test.sh                   | TARVELLO_JOBS=1024           |                       | 97 |
tools/test.sh                   | TARVELLO_FUZZ_SECONDS=45s    |                       | 2 | TARVELLO_FUZZ_SECONDS: "45s"
tools/test.sh                   | TARVELLO_SOAK_SEED=abc       |                       | 2 | TARVELLO_SOAK_SEED: "abc"
tools/test.sh                   | TARVELLO_SOAK_TICKS=100      |                       | 2 | TARVELLO_SOAK_TICKS: "100"
tools/test.sh                   | TARVELLO_PROCESS_RUNS=-3     |                       | 2 | TARVELLO_PROCESS_RUNS: "-3"
tools/test.sh                   | TARVELLO_FUZZ_SECONDS=3600   |                       | 97 |
tools/test.sh                   | TARVELLO_SOAK_SEED=4294967295 |                      | 97 |
tools/test.sh                   | TARVELLO_SOAK_TICKS=40000    |                       | 97 |
tools/test.sh                   | TARVELLO_PROCESS_RUNS=10000  |                       | 97 |
tools/test.sh                   | TARVELLO_FLOOD_SECONDS=601   |                       | 2 | TARVELLO_FLOOD_SECONDS: "601"
tools/test.sh                   | TARVELLO_DIFF_SEED=0         |                       | 2 | TARVELLO_DIFF_SEED: "0"
tools/play.sh                   | TARVELLO_JOBS=abc            |                       | 2 | TARVELLO_JOBS: "abc"
tools/play.sh                   | TARVELLO_JOBS=0              |                       | 2 | TARVELLO_JOBS: "0"
tools/play.sh                   | TARVELLO_JOBS=1              |                       | 97 |
tools/deps.sh                   |                              |                       | 2 | usage
tools/deps.sh                   |                              | cmake foo=1.0         | 2 | PACKAGE: "foo=1.0"
tools/deps.sh                   |                              | ./x.deb               | 2 | PACKAGE: "./x.deb"
tools/screenshot.sh             | TARVELLO_GAME=@tmp/file      | @tmp/out.png          | 2 | TARVELLO_GAME: "@tmp/file"
tools/screenshot.sh             | TARVELLO_GAME=@tmp/program   | @tmp/empty/no/out.png | 2 | OUT.png: "@tmp/empty/no/out.png"
tools/plot_cost.sh              |                              | --input @tmp/no-such  | 2 | --input: "@tmp/no-such"
tools/plot_cost.sh              |                              | --bench @tmp/file     | 2 | --bench: "@tmp/file"
tools/plot_cost.sh              |                              | --output @tmp/x.txt   | 2 | .svg or .png
tools/check_includes.py         |                              | /no/such/dir          | 2 | SRC_DIR: "/no/such/dir"
tools/check_includes.py         |                              | @tmp/empty            | 2 | SRC_DIR: "@tmp/empty"
tools/check_includes.py         |                              | @src/src              | 0 |
tarvello_make_assets            |                              | @tmp/file             | 2 | DIR: "@tmp/file"
tarvello_bench                  |                              | /nonexistent          | 2 | ASSETS_DIR: "/nonexistent"
tarvello_bench                  |                              | @tmp/file             | 2 | ASSETS_DIR: "@tmp/file"
tests/fuzz/make_seeds.py        |                              | @tmp/file             | 2 | DIR: "@tmp/file"
tests/fuzz/run_short_fuzz.sh    | TARVELLO_FUZZ_SECONDS=abc    | @tmp/program @tmp/work @src/tests/fuzz | 2 | TARVELLO_FUZZ_SECONDS: "abc"
tests/fuzz/run_short_fuzz.sh    | TARVELLO_FUZZ_SECONDS=0      | @tmp/program @tmp/work @src/tests/fuzz | 2 | TARVELLO_FUZZ_SECONDS: "0"
tests/fuzz/run_short_fuzz.sh    | TARVELLO_FUZZ_SECONDS=3601   | @tmp/program @tmp/work @src/tests/fuzz | 2 | TARVELLO_FUZZ_SECONDS: "3601"
tests/fuzz/run_short_fuzz.sh    |                              | @tmp/file @tmp/work @src/tests/fuzz    | 2 | FUZZER: "@tmp/file"
tests/fuzz/run_short_fuzz.sh    |                              | @tmp/program @tmp/work @tmp/empty      | 2 | FUZZ_SOURCE_DIR: "@tmp/empty"
tests/fuzz/run_short_fuzz.sh    |                              | @tmp/program @tmp/work                 | 2 | usage
tests/fuzz/run_short_fuzz.sh    | TARVELLO_FUZZ_SECONDS=3600   | @tmp/program @tmp/fuzz-work @src/tests/fuzz | 97 |
tests/fuzz/run_library_fuzz.sh  |                              | abc                   | 2 | SECONDS: "abc"
tests/fuzz/run_library_fuzz.sh  |                              | 0                     | 2 | SECONDS: "0"
tests/fuzz/run_library_fuzz.sh  |                              | 60 @tmp/b extra       | 2 | usage
tests/fuzz/run_library_fuzz.sh  |                              | --merge @tmp/b extra  | 2 | usage
tests/fuzz/run_library_fuzz.sh  |                              | 60 --merge            | 2 | usage
tests/fuzz/run_library_fuzz.sh  |                              | 604800 @tmp/b         | 97 |
tests/fuzz/fetch_library_loader.sh |                           |                       | 2 | usage
tests/fuzz/fetch_library_loader.sh |                           | @tmp/a @tmp/b         | 2 | usage
tests/fuzz/run_valgrind_replay.sh |                            |                       | 2 | usage
tests/fuzz/run_valgrind_replay.sh |                            | @tmp/no-such          | 2 | CORPUS_TEST_BINARY: "@tmp/no-such"
tests/install/install_test.sh   |                              | prefix @tmp/empty @tmp/program 1.0 | 2 | BUILD_DIR: "@tmp/empty"
@tmp/configure.sh               |                              | -DCMAKE_BUILD_TYPE=Relase | 1 | CMAKE_BUILD_TYPE: "Relase"
@tmp/configure.sh               |                              | -DTARVELLO_SANITIZE=yse | 1 | TARVELLO_SANITIZE: "yse"
@tmp/configure.sh               |                              | -DTARVELLO_TESTS=nope | 1 | TARVELLO_TESTS: "nope"
@tmp/configure.sh               |                              | -DTARVELLO_BUILDFLAGS=maybe | 1 | TARVELLO_BUILDFLAGS: "maybe"
@tmp/configure.sh               |                              | -DCMAKE_BUILD_TYPE=release -DTARVELLO_SANITIZE=yes -DBUILD_TESTING= | 0 |
tarvello_soak_tests             | TARVELLO_SOAK_SEED=abc       | --gtest_filter=None.none | 2 | TARVELLO_SOAK_SEED: "abc"
tarvello_soak_tests             | TARVELLO_SOAK_SEED=-1        | --gtest_filter=None.none | 2 | TARVELLO_SOAK_SEED: "-1"
tarvello_soak_tests             | TARVELLO_SOAK_SEED=1e3       | --gtest_filter=None.none | 2 | TARVELLO_SOAK_SEED: "1e3"
tarvello_soak_tests             | TARVELLO_SOAK_SEED=4294967296 | --gtest_filter=None.none | 2 | TARVELLO_SOAK_SEED: "4294967296"
tarvello_soak_tests             | TARVELLO_SOAK_SEED=4294967295 | --gtest_filter=None.none | 0 |
tarvello_soak_tests             | TARVELLO_SOAK_SEED=0         | --gtest_filter=None.none | 0 |
tarvello_soak_tests             | TARVELLO_SOAK_TICKS=39999    | --gtest_filter=None.none | 2 | TARVELLO_SOAK_TICKS: "39999"
tarvello_soak_tests             | TARVELLO_SOAK_TICKS=40000    | --gtest_filter=None.none | 0 |
tarvello_headless_tests         | TARVELLO_DIFF_SEED=0         | --gtest_filter=None.none | 2 | TARVELLO_DIFF_SEED: "0"
tarvello_headless_tests         | TARVELLO_DIFF_SEED=12x       | --gtest_filter=None.none | 2 | TARVELLO_DIFF_SEED: "12x"
tarvello_headless_tests         | TARVELLO_DIFF_SEED=-5        | --gtest_filter=None.none | 2 | TARVELLO_DIFF_SEED: "-5"
tarvello_headless_tests         | TARVELLO_DIFF_SEED=4294967296 | --gtest_filter=None.none | 2 | TARVELLO_DIFF_SEED: "4294967296"
tarvello_headless_tests         | TARVELLO_DIFF_SEED=99999999999999999999 | --gtest_filter=None.none | 2 | TARVELLO_DIFF_SEED: "99999999999999999999"
tarvello_headless_tests         | TARVELLO_DIFF_SEED=4294967295 | --gtest_filter=None.none | 0 |
tarvello_window_tests           | TARVELLO_PROCESS_RUNS=-3     | --gtest_filter=None.none | 2 | TARVELLO_PROCESS_RUNS: "-3"
tarvello_window_tests           | TARVELLO_PROCESS_RUNS=0      | --gtest_filter=None.none | 2 | TARVELLO_PROCESS_RUNS: "0"
tarvello_window_tests           | TARVELLO_PROCESS_RUNS=abc    | --gtest_filter=None.none | 2 | TARVELLO_PROCESS_RUNS: "abc"
tarvello_window_tests           | TARVELLO_PROCESS_RUNS=10001  | --gtest_filter=None.none | 2 | TARVELLO_PROCESS_RUNS: "10001"
tarvello_window_tests           | TARVELLO_PROCESS_RUNS=10000  | --gtest_filter=None.none | 0 |
tarvello_window_tests           | TARVELLO_PROCESS_RUNS=       | --gtest_filter=None.none | 0 |
tarvello_window_tests           | TARVELLO_FLOOD_SECONDS=0     | --gtest_filter=None.none | 2 | TARVELLO_FLOOD_SECONDS: "0"
tarvello_window_tests           | TARVELLO_FLOOD_SECONDS=601   | --gtest_filter=None.none | 2 | TARVELLO_FLOOD_SECONDS: "601"
tarvello_window_tests           | TARVELLO_FLOOD_SECONDS=30s   | --gtest_filter=None.none | 2 | TARVELLO_FLOOD_SECONDS: "30s"
tarvello_window_tests           | TARVELLO_FLOOD_SECONDS=600   | --gtest_filter=None.none | 0 |
ROWS
}

trim() {
  local v=$1
  v=${v#"${v%%[![:space:]]*}"}
  echo "${v%"${v##*[![:space:]]}"}"
}
# The built program of that name among the PROGRAMs, or the script.
locate() {
  local name=$1 p
  shift
  case "$name" in
    /*) echo "$name"; return ;;
    */*) echo "$src/$name"; return ;;
  esac
  for p in "$@"; do
    [ "$(basename "$p")" = "$name" ] && { echo "$p"; return; }
  done
}

touch "$tmp/file"
mkdir -p "$tmp/empty" "$tmp/work"
touch "$tmp/work/keep"
printf '#!/bin/sh\nexit 97\n' >"$tmp/program"
printf '#!/bin/sh\nrm -rf "%s"\nexec "%s" -S "%s" -B "%s" "$@"\n' "$tmp/configure" "$real_cmake" \
  "$src" "$tmp/configure" >"$tmp/configure.sh"
chmod +x "$tmp/program" "$tmp/configure.sh"
rows=0
set -f
while IFS='|' read -r prog setting args want_status want_err; do
  prog=$(trim "${prog//@tmp/$tmp}")
  setting=$(trim "${setting//@tmp/$tmp}")
  args=$(trim "${args//@tmp/$tmp}")
  args=${args//@src/$src}
  want_status=$(trim "$want_status")
  want_err=$(trim "${want_err//@tmp/$tmp}")
  row="$prog${setting:+ with $setting}${args:+ $args}"
  program=$(locate "$prog" "${programs[@]}")
  if [ -z "$program" ] || [ ! -f "$program" ]; then fail "$row: no program $prog"; continue; fi
  rows=$((rows + 1))
  read -r -a argv <<<"$args"
  rm -f "$tmp/stubs.log"
  status=0
  run "$program" "${argv[@]}" >"$tmp/out" 2>"$tmp/err" || status=$?
  [ "$status" -eq "$want_status" ] ||
    fail "$row: status $status, not $want_status; stderr: $(head -c 300 "$tmp/err")"
  if [ -n "$want_err" ] && ! grep -qF -- "$want_err" "$tmp/err"; then
    fail "$row: standard error does not name \"$want_err\": $(head -c 300 "$tmp/err")"
  fi
  if [ "$want_status" -ne 97 ] && [ -s "$tmp/stubs.log" ]; then
    fail "$row: went on to run $(tr '\n' ';' <"$tmp/stubs.log")"
  fi
  [ -e "$tmp/work/keep" ] || { fail "$row: emptied the work folder"; touch "$tmp/work/keep"; }
  if [ -n "$(ls -A "$tmp/cwd")" ]; then
    fail "$row wrote into its working directory: $(ls -A "$tmp/cwd")"
    rm -rf "$tmp/cwd" && mkdir "$tmp/cwd"
  fi
done < <(table)
set +f
setting=""
[ "$rows" -gt 0 ] || fail "no rows read"
echo "ok: $rows values, each refused with its name or taken"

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
# to 100000, live seconds not from 1 to 3600, threads other than 1 or 2.
# Its --version.
status=0
version="$(run "$(program_named tarvello_bench)" --version 2>&1)" || status=$?
if [ "$status" -eq 0 ] && [[ "$version" =~ ^tarvello_bench\ [0-9]+\.[0-9]+\.[0-9]+$ ]]; then
  echo "ok: tarvello_bench --version"
else
  fail "tarvello_bench --version: status $status, \"$version\""
fi
refuses tarvello_bench 2 '--only: no scene named "nonsense"' --only=nonsense
refuses tarvello_bench 2 '--only: no scene named ""' --only=
for ticks in 5x 0 -3 +5 "" " 5" 1.5 100001 99999999999; do
  refuses tarvello_bench 2 "--ticks: \"$ticks\" is not a whole number from 1 to 100000" \
    "--ticks=$ticks"
done
for seconds in 5x 0 -1 "" 3601; do
  refuses tarvello_bench 2 "--live: \"$seconds\" is not a whole number from 1 to 3600" \
    "--live=$seconds"
done
for threads in 0 3 two ""; do
  refuses tarvello_bench 2 "--threads: \"$threads\" is not a whole number from 1 to 2" \
    "--threads=$threads"
done

# Live crates not from 0 to the store's size less the opening scene's five
# records; --crates and --window only with --live.
for crates in 5x -1 "" 1e6 4499996; do
  refuses tarvello_bench 2 "--crates: \"$crates\" is not a whole number from 0 to 4499995" \
    --live=1 "--crates=$crates"
done
refuses tarvello_bench 2 '--crates: only with --live=SECONDS' --crates=10
refuses tarvello_bench 2 '--window: only with --live=SECONDS' --window
refuses tarvello_bench 2 '--window: only with --live=SECONDS' --window --crates=10
refuses tarvello_bench 2 'unknown option --window=1' --live=1 --window=1

# Nothing named after an option anywhere in the source tree (the default
# output folders of the image tool and the seed writer lie there).
stray="$(find "$src" \( -name --help -o -name --no-such-option \) -print)"
[ -z "$stray" ] || fail "written under an option's name: $stray"

[ "$failures" -eq 0 ] || { echo "$failures failures" >&2; exit 1; }
echo "every program answers --help and refuses an unknown option"
