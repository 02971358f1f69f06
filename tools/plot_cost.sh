#!/usr/bin/env bash
# Draws the cost picture: the tick's median time against the number of crates
# in view, the usual way and the straightforward way, on log scales, with the
# floor the machine allows and the tick budget of 16.7 ms (60 ticks a second)
# as lines.
#
# It runs `tarvello_bench --curve` (a few minutes), which prints one line per
# crowd size:
#   curve crates=N median_ms=X plain_median_ms=Y floor_ms=F [threads2_median_ms=Z]
# (X the usual way on one thread, Z on two) and plots those lines with gnuplot
# (installed through tools/deps.sh when missing): the floor (one pass over the
# records and the pixel work) and the two threads' line wherever every line
# gives them. --input plots
# lines captured before instead of running the bench. The picture goes to
# build/cost.svg unless --output names another file.
set -euo pipefail

usage="usage: tools/plot_cost.sh [--bench PATH] [--input FILE] [--output FILE.svg|FILE.png]"
root="$(cd "$(dirname "$0")/.." && pwd)"
bench="$root/build/tarvello_bench"
input=""
out="$root/build/cost.svg"
while [ $# -gt 0 ]; do
  case "$1" in
    -h | --help)
      echo "$usage"
      echo "Runs BENCH --curve (default build/tarvello_bench) or reads FILE, and draws"
      echo "tick time against crates in view into OUT (default build/cost.svg)."
      exit 0
      ;;
    --bench | --input | --output)
      if [ $# -lt 2 ] || [ -z "$2" ]; then echo "$usage" >&2; exit 2; fi
      case "$1" in
        --bench) bench=$2 ;;
        --input) input=$2 ;;
        --output) out=$2 ;;
      esac
      shift 2
      ;;
    *) echo "$usage" >&2; exit 2 ;;
  esac
done
case "$out" in
  *.svg) terminal="svg size 800,500 dynamic font 'sans,12'" ;;
  *.png) terminal="pngcairo size 800,500 font 'sans,10'" ;;
  *) echo "the output must end in .svg or .png" >&2; echo "$usage" >&2; exit 2 ;;
esac

if [ -n "$input" ]; then
  if [ ! -f "$input" ] || [ ! -r "$input" ]; then
    echo "--input: \"$input\" is not a readable file" >&2
    exit 2
  fi
elif [ "$bench" != "$root/build/tarvello_bench" ] && { [ ! -f "$bench" ] || [ ! -x "$bench" ]; }; then
  echo "--bench: \"$bench\" is not a program" >&2
  exit 2
fi

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

if [ -n "$input" ]; then
  cp -- "$input" "$tmp/bench.txt"
else
  if [ ! -x "$bench" ]; then
    echo "No $bench: build it first (cmake -S . -B build && cmake --build build)." >&2
    exit 1
  fi
  echo "running $bench --curve"
  "$bench" --curve | tee "$tmp/bench.txt"
fi

# crates, usual median, straightforward median, floor, two threads' median:
# one row per curve line, "-" where a line gives no floor or two threads.
awk '
  $1 == "curve" {
    c = m = p = ""
    f = t = "-"
    for (i = 2; i <= NF; i++) {
      split($i, kv, "=")
      if (kv[1] == "crates") c = kv[2]
      else if (kv[1] == "median_ms") m = kv[2]
      else if (kv[1] == "plain_median_ms") p = kv[2]
      else if (kv[1] == "floor_ms") f = kv[2]
      else if (kv[1] == "threads2_median_ms") t = kv[2]
    }
    if (c !~ /^[0-9]+$/ || m !~ /^[0-9.]+$/ || p !~ /^[0-9.]+$/ || f !~ /^([0-9.]+|-)$/ ||
        t !~ /^([0-9.]+|-)$/) {
      print "unreadable line: " $0 > "/dev/stderr"
      bad = 1
      exit 1
    }
    print c, m, p, f, t
  }
  END { if (bad) exit 1 }' "$tmp/bench.txt" >"$tmp/curve.dat"
rows=$(wc -l <"$tmp/curve.dat")
if [ "$rows" -lt 2 ]; then
  echo "need at least two \"curve crates=N median_ms=X plain_median_ms=Y\" lines, found $rows" >&2
  exit 1
fi
# A column is drawn when every line gives it.
floor_rows=$(awk '$4 != "-"' "$tmp/curve.dat" | wc -l)
threads2_rows=$(awk '$5 != "-"' "$tmp/curve.dat" | wc -l)
extra=""
if [ "$threads2_rows" -eq "$rows" ]; then
  extra+=", ARG1 using 1:5 with linespoints lw 2 pt 9 lc rgb \"#2ca02c\" title \"usual way, two threads\""
fi
if [ "$floor_rows" -eq "$rows" ]; then
  extra+=", ARG1 using 1:4 with lines dt 3 lw 2 lc rgb \"#9467bd\" title \"floor: one pass over the records and the pixel work\""
fi

bash "$root/tools/deps.sh" gnuplot-nox
# The paths go in as arguments, never into the script's text.
cat >"$tmp/plot.gp" <<EOF
set terminal $terminal
set output ARG2
set title "Tick time against crates in view"
set xlabel "crates in view"
set ylabel "median tick time (ms)"
set logscale xy
set autoscale xfix
set format x "%.0s%c"
set grid xtics ytics mxtics mytics lc rgb "#dddddd"
set key top left box opaque
budget = 16.7
plot ARG1 using 1:2 with linespoints lw 2 pt 7 lc rgb "#1f77b4" title "usual way, one thread", \\
     ARG1 using 1:3 with linespoints lw 2 pt 5 lc rgb "#d62728" title "straightforward way", \\
     budget with lines dt 2 lw 2 lc rgb "#333333" title "tick budget 16.7 ms (60 ticks/s)"$extra
EOF
mkdir -p "$(dirname "$out")"
gnuplot -c "$tmp/plot.gp" "$tmp/curve.dat" "$out"
echo "wrote $out from $rows sizes"
