#!/usr/bin/env bash
# Replays the image corpora (seeds, regressions and the grown corpus) under
# valgrind's memcheck, through the release build's header check and the
# library's own loader: memcheck sees the reads and writes of the library,
# which the sanitizers do not instrument. Any error or leak fails the run.
#   run_valgrind_replay.sh CORPUS_TEST_BINARY
set -euo pipefail
test_binary=${1:?usage: run_valgrind_replay.sh CORPUS_TEST_BINARY}
start=$(date +%s)
status=0
valgrind --tool=memcheck --error-exitcode=99 --leak-check=full --quiet \
  "$test_binary" || status=$?
echo "valgrind replay: $(($(date +%s) - start)) s, exit status $status"
exit "$status"
