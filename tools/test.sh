#!/usr/bin/env bash
# Installs what the tests need, builds everything in release mode and runs
# every test through CTest. Then:
# - a short bounded fuzz run of the image path (clang's libFuzzer), from the
#   committed seed and regression corpora;
# - the headless tests, the image corpora and the soaks once more, built with
#   AddressSanitizer and UndefinedBehaviorSanitizer; any report fails the run.
# - the image corpora once more under valgrind's memcheck, which sees the
#   library's own loader; any error fails the run.
#
# TARVELLO_FUZZ_SECONDS sets the fuzz run's length (default 45);
# TARVELLO_SOAK_SEED replays a soak.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/deps.sh cmake g++ make pkg-config liballegro4-dev libgtest-dev \
  xvfb xauth libx11-dev libxtst-dev clang-14 libclang-rt-14-dev
jobs="$(nproc)"

# Release: every test but the soaks, which run under the sanitizers below.
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DTARVELLO_TESTS=ON
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs" -LE soak

# The short fuzz run, where clang and its libFuzzer runtime are there.
if command -v clang++-14 >/dev/null 2>&1 &&
  dpkg-query -W -f='${Status}' libclang-rt-14-dev 2>/dev/null | grep -q "install ok installed"; then
  cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=clang++-14 \
    -DTARVELLO_TESTS=ON -DTARVELLO_FUZZ=ON
  cmake --build build-fuzz -j "$jobs" --target tarvello_fuzz_image
  ctest --test-dir build-fuzz --output-on-failure -L fuzz
else
  echo "clang++-14 or libclang-rt-14-dev missing: no fuzz run"
fi

# Sanitizers. Every report stops the process (-fno-sanitize-recover=all and
# halt_on_error) and so fails its test; leaks are reported too. The window
# tests run the release game only.
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVELLO_SANITIZE=ON \
  -DTARVELLO_TESTS=ON
cmake --build build-sanitize -j "$jobs" --target \
  tarvello_headless_tests tarvello_image_corpus_tests tarvello_soak_tests
# Only what was built is there to run: the window tests' placeholder is left
# out.
ctest --test-dir build-sanitize --output-on-failure -j "$jobs" -E '_NOT_BUILT$'

# Valgrind: the image corpora replayed through the release build's header
# check and the library's own loader, which only memcheck sees into.
bash tools/deps.sh valgrind
bash tests/fuzz/run_valgrind_replay.sh build/tests/fuzz/tarvello_image_corpus_tests
