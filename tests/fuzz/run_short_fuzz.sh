#!/usr/bin/env bash
# A bounded fuzz run of the image path from the committed corpora.
#   run_short_fuzz.sh FUZZER WORK_DIR FUZZ_SOURCE_DIR
# Seconds from TARVELLO_FUZZ_SECONDS (default 45, at most 3600).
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
# shellcheck source=tools/settings.sh
source "$(dirname "$0")/../../tools/settings.sh"
# Checked before the work folder is emptied.
fuzz_seconds_setting
program_path FUZZER "$fuzzer"
if [ ! -f "$src/bmp.dict" ]; then echo "FUZZ_SOURCE_DIR: \"$src\" holds no bmp.dict" >&2; exit 2; fi
rm -rf "$work"
mkdir -p "$work/corpus" "$work/artifacts"
exec "$fuzzer" -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
  -dict="$src/bmp.dict" -artifact_prefix="$work/artifacts/" -print_final_stats=1 \
  "$work/corpus" "$src/seeds" "$src/regressions" "$src/corpus"
