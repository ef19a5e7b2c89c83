#!/usr/bin/env bash
# Runs two builds of quorv (say the x86-64 one and the arm64 one under
# qemu-aarch64) on the example series and on a few hundred generated inputs
# of every option, and requires the same standard output, standard error and
# exit status from both, byte for byte. The one difference allowed is the
# sign a value that is not a number prints with (x86-64 makes a negative
# one from an invalid operation, arm64 a positive one): -nan reads as " nan"
# (the same width).
#
#   tests/compare_architectures.sh "build/quorv" "qemu-aarch64 -L /usr/aarch64-linux-gnu build-arm64/quorv"
set -euo pipefail

first=$1
second=$2
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

compared=0
differed=0

# One run's whole observable behaviour, with -nan read as nan, into a file.
behaviour() {  # program option input to
  local status=0
  $1 "$2" <"$3" >"$4.out" 2>"$4.err" || status=$?
  { sed -e 's/-nan/ nan/g; s/-NAN/ NAN/g' "$4.out" "$4.err"; echo "status $status"; } >"$4"
}

compare() {  # option input name
  compared=$((compared + 1))
  behaviour "$first" "$1" "$2" "$work/first"
  behaviour "$second" "$1" "$2" "$work/second"
  if ! cmp -s "$work/first" "$work/second"; then
    differed=$((differed + 1))
    echo "differ: quorv $1 < $3"
    diff "$work/first" "$work/second" | head -n 6 || true
  fi
}

# Series from awk's own generator with a fixed seed: the same file on
# every machine. kind: ar1 | walk | spiky (infinities, not-a-number values,
# comment and blank lines) | pairs (times with repeated and uneven gaps) |
# errors (values with errors, some of them odd).
generate() {  # kind seed records
  awk -v kind="$1" -v seed="$2" -v n="$3" 'BEGIN {
    srand(seed); x = 0; t = 0; rho = rand() * 1.98 - 0.99
    for (k = 1; k <= n; k++) {
      u = rand(); if (u < 1e-300) u = 1e-300
      z = sqrt(-2 * log(u)) * cos(6.283185307179586 * rand())
      x = rho * x + z
      if (kind == "ar1") printf "%.17g\n", x
      else if (kind == "walk") { w += z; printf "%.17g\n", w }
      else if (kind == "spiky") {
        r = rand()
        if (r < 0.02) print "nan"; else if (r < 0.03) print "-inf"
        else if (r < 0.04) print "# note"; else if (r < 0.05) print ""
        else printf "%.6g\n", x * 1e3
      } else if (kind == "pairs") {
        # every sixth series repeats a time now and then
        r = rand(); if (seed % 6 == 0 && r < 0.01) t += 0; else if (r < 0.5) t += 1; else t += -log(1 - rand())
        printf "%.17g %.17g\n", t, x
      } else {
        e = 0.1 + rand(); if (rand() < 0.02) e = "nan"
        printf "%.17g %s\n", x * e, e
      }
    }
  }'
}

# A sampler's CSV: chains one after another, each with its comment and
# header lines, columns of AR(1) draws of different correlations, one of
# them rounded (ties), one far from zero.
generate_sampler_csv() {  # seed draws
  awk -v seed="$1" -v n="$2" 'BEGIN {
    srand(seed); chains = 2 + seed % 3
    for (c = 1; c <= chains; c++) {
      print "# chain " c; print "lp__,theta[1],theta.2,ties,far"; x1 = 0; x2 = 0; x3 = 0
      for (k = 1; k <= n; k++) {
        u = rand(); if (u < 1e-300) u = 1e-300
        z = sqrt(-2 * log(u)) * cos(6.283185307179586 * rand())
        x1 = 0.3 * x1 + z; x2 = 0.9 * x2 + rand() - 0.5; x3 = 0.6 * x3 + z * rand()
        printf "%.17g,%.17g,%.17g,%.17g,%.17g\n", -x1 * x1, x2, x3 + c * 0.01, int(x1 * 2) / 2, 1e9 + x2
      }
      print "#  Elapsed Time: 0.1 seconds"
    }
  }'
}

for example in ar1_rho09 ou_tau10 measurements; do
  for option in -a -s -c -r -i -w --gamma; do
    compare "$option" "$root/examples/$example.txt" "examples/$example.txt"
  done
done

for seed in $(seq 1 60); do
  records=$((2 + (seed * 7919) % 3000))
  for kind in ar1 walk spiky; do
    generate "$kind" "$seed" "$records" >"$work/in"
    for option in -a -s -c -i --gamma; do compare "$option" "$work/in" "$kind $seed $records"; done
  done
  generate pairs "$seed" "$records" >"$work/in"
  compare -r "$work/in" "pairs $seed $records"
  generate errors "$seed" "$records" >"$work/in"
  compare -w "$work/in" "errors $seed $records"
  if ((seed % 3 == 0)); then
    generate_sampler_csv "$seed" $((4 + records % 400)) >"$work/in"
    compare --summary=csv "$work/in" "sampler csv $seed"
  fi
done

echo "$compared runs compared, $differed differed"
[[ $differed -eq 0 ]]
