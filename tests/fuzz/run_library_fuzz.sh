#!/usr/bin/env bash
# Fuzzes the image path with the library's own BMP loader compiled in and
# instrumented (AddressSanitizer sees its writes), on one core at low
# priority. Builds in BUILD_DIR (default build-fuzz-library), fetching the
# loader's source there; grows BUILD_DIR/fuzz/corpus from the committed
# corpora and leaves any input that fails in BUILD_DIR/fuzz/artifacts.
#   tests/fuzz/run_library_fuzz.sh [SECONDS [BUILD_DIR]]
#   tests/fuzz/run_library_fuzz.sh --merge [BUILD_DIR]
# SECONDS defaults to 1800. --merge folds what a run has grown into the
# committed tests/fuzz/corpus/, keeping only the inputs that add coverage
# (libFuzzer's -merge=1). Needs clang-14, libclang-rt-14-dev and a deb-src
# entry for apt (fetch_library_loader.sh says what is missing).
set -euo pipefail
usage="usage: tests/fuzz/run_library_fuzz.sh [SECONDS [BUILD_DIR]] | --merge [BUILD_DIR]"
root="$(cd "$(dirname "$0")/../.." && pwd)"
# shellcheck source=tools/settings.sh
source "$root/tools/settings.sh"
merge=false
case "${1:-}" in
  -h | --help)
    echo "$usage"
    echo "Fuzzes the image path with the library's BMP loader instrumented for SECONDS"
    echo "(default 1800), building in BUILD_DIR (default build-fuzz-library); --merge"
    echo "folds the grown corpus into tests/fuzz/corpus/."
    exit 0
    ;;
  --merge) merge=true; shift ;;
esac
for a in "$@"; do
  case "$a" in -*) echo "$usage" >&2; exit 2 ;; esac
done
if $merge; then
  [ $# -le 1 ] || { echo "$usage" >&2; exit 2; }
  seconds=0
  build=${1:-$root/build-fuzz-library}
else
  [ $# -le 2 ] || { echo "$usage" >&2; exit 2; }
  seconds=${1:-1800}
  whole_number SECONDS "$seconds" 1 604800
  build=${2:-$root/build-fuzz-library}
fi
src="$root/tests/fuzz"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=clang++-14 \
  -DCMAKE_C_COMPILER=clang-14 -DBUILD_TESTING=ON -DTARVELLO_FUZZ=ON -DTARVELLO_FUZZ_LIBRARY=ON
cmake --build "$build" -j 2 --target tarvello_fuzz_image_library

work="$build/fuzz"
mkdir -p "$work/corpus" "$work/artifacts"
cd "$work"
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:allocator_may_return_null=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
fuzzer="$build/tests/fuzz/tarvello_fuzz_image_library"

if $merge; then
  # A fresh folder from the committed corpus and the grown one together, then
  # put in the committed one's place.
  rm -rf "$work/merged"
  mkdir -p "$work/merged" "$src/corpus"
  nice -n 10 "$fuzzer" -merge=1 -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
    "$work/merged" "$src/corpus" "$work/corpus"
  find "$src/corpus" -type f -delete
  cp "$work/merged"/* "$src/corpus/"
  echo "tests/fuzz/corpus: $(find "$src/corpus" -type f | wc -l) files"
  exit 0
fi
# One worker and one job: the run shares the machine.
status=0
nice -n 10 "$fuzzer" -workers=1 -jobs=1 \
  -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
  -dict="$src/bmp.dict" -artifact_prefix="$work/artifacts/" -print_final_stats=1 \
  "$work/corpus" "$src/seeds" "$src/regressions" "$src/corpus" || status=$?
cat "$work"/fuzz-*.log 2>/dev/null | tail -n 40
echo "corpus: $(find "$work/corpus" -type f | wc -l) files; artifacts: $(find "$work/artifacts" -type f | wc -l)"
exit "$status"
