#!/usr/bin/env bash
# tools/plot_cost.sh on a sample of the benchmark's --curve lines: it draws
# both ways, the two-thread line, the floor and the budget line into the file
# named, or into build/ when none is named, leaves out a column that not
# every line gives, and refuses lines it cannot read or too few of them
# without writing a picture.
#
#   plot_cost_test.sh SOURCE_DIR
set -euo pipefail
usage="usage: plot_cost_test.sh SOURCE_DIR"
case "${1:-}" in
  -h | --help) echo "$usage"; exit 0 ;;
  -* | "") echo "$usage" >&2; exit 2 ;;
esac
src=$1
[ -f "$src/tools/plot_cost.sh" ] || { echo "SOURCE_DIR: \"$src\" is not the source tree" >&2; exit 2; }
script="$src/tools/plot_cost.sh"
sample="$src/tests/tools/curve_sample.txt"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# No benchmark is run: a path that does not exist shows if the script tried.
bash "$script" --bench "$tmp/no-bench" --input "$sample" --output "$tmp/out/cost.svg" \
  >"$tmp/log" 2>&1 || { cat "$tmp/log" >&2; fail "plot from the sample"; }
svg="$tmp/out/cost.svg"
[ -s "$svg" ] || fail "no $svg"
python3 -c 'import sys, xml.dom.minidom; xml.dom.minidom.parse(sys.argv[1])' "$svg" ||
  fail "not well-formed SVG"
for text in "usual way, one thread" "straightforward way" "tick budget 16.7 ms" "crates in view" \
  "median tick time (ms)" "usual way, two threads" "floor: one pass over the records"; do
  grep -qF "$text" "$svg" || fail "no \"$text\" in the picture"
done
grep -qF "from 7 sizes" "$tmp/log" || fail "not 7 sizes read: $(cat "$tmp/log")"

bash "$script" --input "$sample" --output "$tmp/cost.png" >"$tmp/log" 2>&1 ||
  { cat "$tmp/log" >&2; fail "PNG from the sample"; }
[ "$(head -c 8 "$tmp/cost.png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] ||
  fail "cost.png is not a PNG"

# Without --output, into build/ beside the script's own folder, never into
# docs/: a copy of the tools in a folder of their own shows where.
mkdir -p "$tmp/root/tools"
cp "$script" "$src/tools/deps.sh" "$tmp/root/tools/"
bash "$tmp/root/tools/plot_cost.sh" --input "$sample" >"$tmp/log" 2>&1 ||
  { cat "$tmp/log" >&2; fail "plot into the default place"; }
[ -s "$tmp/root/build/cost.svg" ] || fail "no build/cost.svg without --output"
[ ! -e "$tmp/root/docs" ] || fail "docs/ written without --output"

# Lines without the two threads' column (or the floor's): the rest is drawn.
sed 's/ threads2_median_ms=[0-9.]*//' "$sample" >"$tmp/one_thread.txt"
bash "$script" --input "$tmp/one_thread.txt" --output "$tmp/one.svg" >"$tmp/log" 2>&1 ||
  { cat "$tmp/log" >&2; fail "plot without two threads"; }
grep -qF "usual way" "$tmp/one.svg" || fail "no usual way without two threads"
grep -qF "floor: one pass" "$tmp/one.svg" || fail "no floor without two threads"
! grep -qF "two threads" "$tmp/one.svg" || fail "a two-thread line drawn from no figures"

# Refused: an unreadable number, and a single size.
check_refused() {
  local what=$1 status=0
  bash "$script" --input "$tmp/bad.txt" --output "$tmp/bad.svg" >"$tmp/log" 2>&1 || status=$?
  [ "$status" -eq 1 ] || fail "$what: status $status, not 1"
  [ ! -e "$tmp/bad.svg" ] || fail "$what: a picture was written"
}
{ head -n 3 "$sample"; echo "curve crates=30000 median_ms=fast plain_median_ms=2.0"; } >"$tmp/bad.txt"
check_refused "an unreadable time"
grep -m1 '^curve ' "$sample" >"$tmp/bad.txt"
check_refused "one size"
echo "plot_cost.sh: passed"
