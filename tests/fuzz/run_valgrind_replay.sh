#!/usr/bin/env bash
# Replays the image corpora (seeds, regressions and the grown corpus) under
# valgrind's memcheck, through the release build's header check and the
# library's own loader: memcheck sees the reads and writes of the library,
# which the sanitizers do not instrument. Any error or leak fails the run.
#   run_valgrind_replay.sh CORPUS_TEST_BINARY
set -euo pipefail
usage="usage: run_valgrind_replay.sh CORPUS_TEST_BINARY"
case "${1:-}" in
  -h | --help)
    echo "$usage"
    echo "Replays the image corpora through CORPUS_TEST_BINARY under valgrind's memcheck."
    exit 0
    ;;
  -*) echo "$usage" >&2; exit 2 ;;
esac
if [ $# -ne 1 ]; then echo "$usage" >&2; exit 2; fi
test_binary=$1
# shellcheck source=tools/settings.sh
source "$(dirname "$0")/../../tools/settings.sh"
program_path CORPUS_TEST_BINARY "$test_binary"
start=$(date +%s)
status=0
valgrind --tool=memcheck --error-exitcode=99 --leak-check=full --quiet \
  "$test_binary" || status=$?
echo "valgrind replay: $(($(date +%s) - start)) s, exit status $status"
exit "$status"
