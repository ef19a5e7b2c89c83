#!/bin/sh
# Regenerates the plots in docs/ from the example series and quorv's output.
# Usage: examples/make_plots.sh [build-dir]   (default: build)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
quorv=$build/quorv
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$quorv" -c < "$root/examples/ar1_rho09.txt" > "$work/acf.txt"
gnuplot -e "data='$work/acf.txt'; rho=0.9; out='$root/docs/acf_ar1.png'" "$root/examples/acf.gp"

"$quorv" -r < "$root/examples/ou_tau10.txt" > "$work/racf.txt"
gnuplot -e "data='$work/racf.txt'; tau=10; out='$root/docs/racf_ou.png'" "$root/examples/racf.gp"

"$quorv" -i < "$root/examples/measurements.txt" > "$work/i.txt"
"$quorv" -w < "$root/examples/measurements.txt" > "$work/w.txt"
gnuplot -e "plain='$work/i.txt'; weighted='$work/w.txt'; out='$root/docs/histograms.png'" \
  "$root/examples/histograms.gp"
