#!/usr/bin/env bash
# The benchmark's header line: the built benchmark starts its output with it
# and every field is there and well formed; the commit it names is the
# checkout's (with -dirty when tracked files differ), and unknown for a
# source folder outside a git checkout or inside one it is not the top of.
#
#   bench_header_test.sh SOURCE_DIR BENCH
set -euo pipefail
usage="usage: bench_header_test.sh SOURCE_DIR BENCH"
case "${1:-}" in
  -h | --help) echo "$usage"; exit 0 ;;
  -* | "") echo "$usage" >&2; exit 2 ;;
esac
[ $# -eq 2 ] || { echo "$usage" >&2; exit 2; }
src=$1
bench=$2
[ -f "$src/bench/commit.cmake" ] || { echo "SOURCE_DIR: \"$src\" is not the source tree" >&2; exit 2; }
[ -x "$bench" ] || { echo "BENCH: \"$bench\" is not a program" >&2; exit 2; }
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# The header comes first, before any work: a run cut short by a folder
# without the images still prints it.
mkdir "$tmp/no-images"
status=0
"$bench" "$tmp/no-images" >"$tmp/out" 2>"$tmp/err" || status=$?
[ "$status" -eq 1 ] || fail "a folder without the images: status $status, not 1"
line=$(head -n 1 "$tmp/out")
re='^bench version=[0-9]+\.[0-9]+\.[0-9]+ commit=([0-9a-f]{12}(-dirty)?|unknown) '
re+='build=(Release|RelWithDebInfo|Debug|MinSizeRel) compiler="[A-Za-z]+ [0-9][0-9.]*" '
re+='cpu="[^"]+" cpus=[1-9][0-9]* cpu_list=[0-9][0-9,-]* date=[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z$'
[[ "$line" =~ $re ]] || fail "header line not as expected: $line"
[ "$(wc -l <"$tmp/out")" -eq 1 ] || fail "more than the header line: $(cat "$tmp/out")"
# The processors it may use, as taskset gives them.
if command -v taskset >/dev/null && taskset -c 0 true 2>/dev/null; then
  one=$(taskset -c 0 "$bench" "$tmp/no-images" 2>/dev/null | head -n 1 || true)
  [[ "$one" == *" cpus=1 cpu_list=0 "* ]] || fail "on processor 0 alone: $one"
fi
# Its date is now.
stamp=$(sed -n 's/.* date=\([^ ]*\)$/\1/p' <<<"$line")
then_s=$(date -u -d "$stamp" +%s 2>/dev/null || echo 0)
[ $(( $(date -u +%s) - then_s )) -lt 120 ] || fail "date=$stamp is not now"

# commit=: run the script the build runs on a few folders.
commit_of() {
  cmake -DSOURCE_DIR="$1" -DOUT="$tmp/commit.h" -P "$src/bench/commit.cmake" >/dev/null 2>&1 ||
    { echo "(script failed)"; return; }
  sed -n 's/^#define TARVELLO_COMMIT "\(.*\)"$/\1/p' "$tmp/commit.h"
}
mkdir "$tmp/plain"
[ "$(commit_of "$tmp/plain")" = unknown ] || fail "outside a checkout: $(commit_of "$tmp/plain")"
if command -v git >/dev/null; then
  repo="$tmp/repo"
  git init -q "$repo"
  echo one >"$repo/file"
  git -C "$repo" add file
  git -C "$repo" -c user.name=t -c user.email=t@t commit -qm one
  want=$(git -C "$repo" rev-parse --short=12 HEAD)
  [ "$(commit_of "$repo")" = "$want" ] || fail "a clean checkout: $(commit_of "$repo"), not $want"
  echo two >"$repo/file"
  [ "$(commit_of "$repo")" = "$want-dirty" ] || fail "a changed file: $(commit_of "$repo")"
  # Only touched, not changed: still clean.
  echo one >"$repo/file"
  touch "$repo/file"
  [ "$(commit_of "$repo")" = "$want" ] || fail "a touched file: $(commit_of "$repo")"
  mkdir "$repo/sub"
  [ "$(commit_of "$repo/sub")" = unknown ] || fail "below a checkout's top: $(commit_of "$repo/sub")"
  # Rewritten only when the text changes, so that a build rebuilds nothing.
  commit_of "$repo" >/dev/null
  touch -d '2000-01-01' "$tmp/commit.h"
  commit_of "$repo" >/dev/null
  [ "$(stat -c %Y "$tmp/commit.h")" -eq "$(date -d '2000-01-01' +%s)" ] ||
    fail "the commit header was rewritten with the same text"
fi

[ "$failures" -eq 0 ] || { echo "$failures failures" >&2; exit 1; }
echo "the header line is whole and its commit is the checkout's"
