#!/usr/bin/env bash
# A bounded fuzz run of the image path from the committed corpora.
#   run_short_fuzz.sh FUZZER WORK_DIR FUZZ_SOURCE_DIR
# Seconds from TARVELLO_FUZZ_SECONDS (default 45).
set -euo pipefail
usage="usage: run_short_fuzz.sh FUZZER WORK_DIR FUZZ_SOURCE_DIR"
case "${1:-}" in
  -h | --help) echo "$usage"; exit 0 ;;
esac
for a in "$@"; do
  case "$a" in -*) echo "$usage" >&2; exit 2 ;; esac
done
if [ $# -ne 3 ]; then echo "$usage" >&2; exit 2; fi
fuzzer=$1 work=$2 src=$3
seconds=${TARVELLO_FUZZ_SECONDS:-45}
rm -rf "$work"
mkdir -p "$work/corpus" "$work/artifacts"
exec "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
  -dict="$src/bmp.dict" -artifact_prefix="$work/artifacts/" -print_final_stats=1 \
  "$work/corpus" "$src/seeds" "$src/regressions" "$src/corpus"
