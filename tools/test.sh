#!/usr/bin/env bash
# The test command: installs what the tests need and runs them in stages,
# printing each stage's duration at the end.
#
#   release   release build of every target into build/; every test but the
#             soaks: headless, real-window, image corpus, install and package,
#             and the tools' command lines
#   clang     every target built with clang 14 into build-clang/ (warnings on,
#             as with gcc); its headless tests, image corpus and tools' tests
#   fuzz      a short bounded fuzz run of the image path (clang's libFuzzer)
#             from the committed corpora, in build-fuzz/; it runs alongside
#             the clang stage, its output printed when it ends
#   sanitize  the headless tests, the image corpora and the soaks once more,
#             built with AddressSanitizer and UndefinedBehaviorSanitizer in
#             build-sanitize/; any report fails the run
#   tsan      the headless tests, the differential games among them, built
#             with ThreadSanitizer in build-tsan/; any report fails the run
#   valgrind  the image corpora once more, through the release build under
#             valgrind's memcheck, which sees the library's own loader; any
#             error fails the run
#
# At the end it checks that `ipcs -m` counts as many segments as at the start,
# in an IPC namespace of the run's own where it can make one.
#
# --quick runs the release stage alone. TARVELLO_JOBS sets the number of
# parallel build and test jobs (default: the number of processors);
# TARVELLO_FUZZ_SECONDS the fuzz run's length (default 45); TARVELLO_SOAK_SEED
# replays a soak; TARVELLO_PROCESS_RUNS sets the process tests' repetitions.
# A bad value of any of them stops the command with status 2 before it starts.
set -euo pipefail

usage="usage: tools/test.sh [--quick]"
quick=0
for arg in "$@"; do
  case "$arg" in
    --quick) quick=1 ;;
    -h | --help)
      echo "$usage"
      echo "Installs what the tests need and runs every test stage: release, clang,"
      echo "fuzz, sanitize, tsan, valgrind. --quick runs the release build and its tests alone."
      exit 0
      ;;
    *) echo "$usage" >&2; exit 2 ;;
  esac
done
# No run may leave a SysV shared-memory segment behind (`ipcs -m`). Where it
# can, the run gets an IPC namespace of its own, so that the count is of its
# own segments alone while other programs on the machine make and drop
# theirs; elsewhere it counts the segments whose creator has exited.
if [ -z "${TARVELLO_OWN_IPC:-}" ] && unshare --ipc true 2>/dev/null; then
  TARVELLO_OWN_IPC=1 exec unshare --ipc bash "$0" "$@"
fi
cd "$(dirname "$0")/.."
# Every setting checked before the first stage: a bad one stops the run now.
# shellcheck source=tools/settings.sh
source tools/settings.sh
jobs_setting
fuzz_seconds_setting
test_program_settings

# ------------------------------------------------------------------ stages

deps_stage() {
  local packages=(cmake g++ make pkg-config liballegro4-dev libgtest-dev
    xvfb xauth libx11-dev libxtst-dev desktop-file-utils dpkg-dev file lintian man-db gnuplot-nox)
  [ "$quick" -eq 1 ] || packages+=(clang-14 libclang-rt-14-dev)
  bash tools/deps.sh "${packages[@]}"
}

# Every test but the soaks, which run under the sanitizers below.
release_stage() {
  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON
  cmake --build build -j "$jobs"
  ctest --test-dir build --output-on-failure -j "$jobs" -LE soak
}

# The tests without a window or an install: they need nothing but the build.
clang_stage() {
  cmake -S . -B build-clang -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=clang++-14 \
    -DBUILD_TESTING=ON
  cmake --build build-clang -j "$jobs"
  ctest --test-dir build-clang --output-on-failure -j "$jobs" -LE 'soak|window|install|fuzz'
}

# The short fuzz run, where clang and its libFuzzer runtime are there.
fuzz_stage() {
  if command -v clang++-14 >/dev/null 2>&1 &&
    dpkg-query -W -f='${Status}' libclang-rt-14-dev 2>/dev/null | grep -q "install ok installed"; then
    cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=clang++-14 \
      -DBUILD_TESTING=ON -DTARVELLO_FUZZ=ON
    cmake --build build-fuzz -j "$jobs" --target tarvello_fuzz_image
    ctest --test-dir build-fuzz --output-on-failure -L fuzz
  else
    echo "clang++-14 or libclang-rt-14-dev missing: no fuzz run"
  fi
}

# Sanitizers. Every report stops the process (-fno-sanitize-recover=all and
# halt_on_error) and so fails its test; leaks are reported too. The window
# and install tests run the release game only.
sanitize_stage() {
  export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1"
  export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
  cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVELLO_SANITIZE=ON \
    -DBUILD_TESTING=ON
  cmake --build build-sanitize -j "$jobs" --target \
    tarvello_headless_tests tarvello_image_corpus_tests tarvello_soak_tests
  # Only what was built is there to run: the window tests' placeholder, the
  # install tests and the tools' tests are left out.
  ctest --test-dir build-sanitize --output-on-failure -j "$jobs" -E '_NOT_BUILT$' -LE 'install|tools'
}

# ThreadSanitizer: races between the main thread, the library's threads and
# any worker. The first report stops the process and so fails its test; the
# suppressions name only what is the library's own. The differential game of
# 20,000 ticks far and wide is left out: under the sanitizer its time goes to
# checking every frame's whole-screen copies (it had not ended after twenty
# minutes), and it never draws a pile deep enough for the occlusion code;
# the crowd games, which do, run whole.
# allocator_may_return_null: an allocation that fails (the image tests run
# under an address-space limit) gives NULL, as the system's allocator does,
# instead of ending the process.
tsan_stage() {
  export TSAN_OPTIONS="halt_on_error=1:abort_on_error=1:second_deadlock_stack=1:allocator_may_return_null=1:suppressions=$PWD/tests/tsan.supp"
  cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVELLO_TSAN=ON \
    -DBUILD_TESTING=ON
  cmake --build build-tsan -j "$jobs" --target tarvello_headless_tests
  ctest --test-dir build-tsan --output-on-failure -j "$jobs" -L headless \
    -E 'Differential\.EveryTickMatchesTheStraightforwardWay'
}

# Valgrind: the image corpora replayed through the release build's header
# check and the library's own loader, which only memcheck sees into.
valgrind_stage() {
  bash tools/deps.sh valgrind
  bash tests/fuzz/run_valgrind_replay.sh build/tests/fuzz/tarvello_image_corpus_tests
}

# ------------------------------------------------------------------ running

# The segments counted: in the run's own namespace all of them, elsewhere
# those left behind by a process that has exited. Rows of `ipcs -m -p`:
# shmid, owner, creator pid, last pid.
segments_left() {
  ipcs -m -p | awk '$1 ~ /^[0-9]+$/ { print $1, $3 }' | while read -r id creator; do
    if [ -n "${TARVELLO_OWN_IPC:-}" ] || [ ! -d "/proc/$creator" ]; then echo "$id"; fi
  done
}
segments_before="$(segments_left | wc -l)"
check_segments() {
  local after
  after="$(segments_left | wc -l)"
  echo "shared-memory segments: $segments_before before the run, $after after it"
  if [ "$after" -ne "$segments_before" ]; then
    ipcs -m -p
    echo "the run left shared-memory segments behind" >&2
    exit 1
  fi
}

durations=()
run_stage() {
  local name=$1 start=$SECONDS
  shift
  echo "=== stage $name"
  "$@"
  durations+=("$name: $((SECONDS - start)) s")
}

# A stage in the background, its output kept in a file until it is waited
# for; one at a time. It runs in a process group of its own, so that a
# failure elsewhere stops it and whatever it started.
background_pid=""
background_log=""
stop_background() {
  if [ -n "$background_pid" ]; then kill -TERM -- "-$background_pid" 2>/dev/null || true; fi
}
trap stop_background EXIT
start_in_background() {
  local name=$1
  shift
  background_log="$(mktemp)"
  echo "=== stage $name (in the background; its output follows when it ends)"
  set -m
  (
    start=$SECONDS
    "$@"
    echo "$name: $((SECONDS - start)) s" >"$background_log.time"
  ) >"$background_log" 2>&1 &
  background_pid=$!
  set +m
}
wait_background() {
  local status=0
  wait "$background_pid" || status=$?
  background_pid=""
  cat "$background_log"
  [ -s "$background_log.time" ] && durations+=("$(cat "$background_log.time")")
  rm -f "$background_log" "$background_log.time"
  [ "$status" -eq 0 ] || { echo "the background stage failed (status $status)" >&2; exit "$status"; }
}

total_start=$SECONDS
run_stage deps deps_stage
run_stage release release_stage
if [ "$quick" -eq 0 ]; then
  # libFuzzer keeps one core busy; the clang stage uses what is left.
  start_in_background fuzz fuzz_stage
  run_stage clang clang_stage
  wait_background
  run_stage sanitize sanitize_stage
  run_stage tsan tsan_stage
  run_stage valgrind valgrind_stage
fi
check_segments
echo "=== all stages passed"
printf '  %s\n' "${durations[@]}" "total: $((SECONDS - total_start)) s"
