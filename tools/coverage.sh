#!/usr/bin/env bash
# Which lines of the fast paths the differential games leave unexecuted: the
# headless tests built with gcov's counters (gcc, -Og) into build-coverage/,
# only the differential games run (or the tests of --filter), and every line
# of src/pixels/, src/instances/, src/worker/ and src/collision/hidden.*
# (their headers' inline code included) that they did not execute printed as
# FILE:LINE: text, then each file's executed share.
#
#   tools/coverage.sh [--filter PATTERN]
# --filter gives the GoogleTest filter of the tests to count (default
# *Differential.*: the games alone, with every thread count they take). The
# status is 0 whatever the lines.
set -euo pipefail

usage="usage: tools/coverage.sh [--filter PATTERN]"
filter='*Differential.*'
while [ $# -gt 0 ]; do
  case "$1" in
    -h | --help)
      echo "$usage"
      echo "Builds the headless tests with coverage counters into build-coverage/, runs"
      echo "the tests of PATTERN (default *Differential.*) and prints the lines of"
      echo "src/pixels/, src/instances/, src/worker/ and src/collision/hidden.* they do not"
      echo "execute."
      exit 0
      ;;
    --filter)
      if [ $# -lt 2 ] || [ -z "$2" ]; then echo "$usage" >&2; exit 2; fi
      filter=$2
      shift 2
      ;;
    *) echo "$usage" >&2; exit 2 ;;
  esac
done
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
jobs="${TARVELLO_JOBS:-$(nproc)}"
bash tools/deps.sh cmake g++ make pkg-config liballegro4-dev libgtest-dev

build=build-coverage
# TARVELLO_COVERAGE lets the differential games' forked run write its counts
# too before it ends.
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DBUILD_TESTING=ON \
  -DCMAKE_CXX_FLAGS="--coverage -Og -DTARVELLO_COVERAGE" \
  -DCMAKE_EXE_LINKER_FLAGS=--coverage >/dev/null
# Counts of an earlier build or run, and of the test list the build takes,
# are dropped.
find "$build" -name '*.gcda' -delete
cmake --build "$build" -j "$jobs" --target tarvello_headless_tests >/dev/null
find "$build" -name '*.gcda' -delete
"$build/tests/tarvello_headless_tests" --gtest_filter="$filter"

# Every unit, the tests' own among them: a header's inline code under
# src/pixels/, src/instances/, src/worker/ or src/collision/hidden.* is counted in
# whichever unit's copy the linker kept.
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
find "$root/$build" -name '*.gcda' >"$tmp/units"
(cd "$tmp" && xargs gcov --json-format <units >/dev/null)
python3 - "$root" "$tmp" <<'PY'
import glob, gzip, json, os, sys
root, tmp = sys.argv[1], sys.argv[2]
counts = {}  # (file, line) -> count, summed over every unit that has the line
for path in glob.glob(os.path.join(tmp, "*.gcov.json.gz")):
    with gzip.open(path) as f:
        data = json.load(f)
    for unit in data["files"]:
        name = os.path.relpath(os.path.join(data.get("current_working_directory", ""), unit["file"]), root)
        if not name.startswith(("src/pixels/", "src/instances/", "src/worker/", "src/collision/hidden")):
            continue
        for line in unit["lines"]:
            key = (name, line["line_number"])
            counts[key] = counts.get(key, 0) + line["count"]
files = sorted({f for f, _ in counts})
print("lines of src/pixels/, src/instances/, src/worker/ and src/collision/hidden.* that the tests did not execute:")
for name in files:
    text = open(os.path.join(root, name)).read().split("\n")
    for (f, n) in sorted(k for k in counts if k[0] == name):
        if counts[(f, n)] == 0:
            print("%s:%d: %s" % (f, n, text[n - 1].strip()))
print("executed:")
for name in files:
    lines = [c for (f, _), c in counts.items() if f == name]
    print("  %s: %d of %d lines" % (name, sum(1 for c in lines if c > 0), len(lines)))
PY
