#!/usr/bin/env bash
# Whole runs of quorv against the same program built with the plain loops
# and the C library's scan (quorv_plain), on generated inputs of 100001
# records, timed with hyperfine; then the peak memory of every run.
#
#   cmake -S . -B build-bench -DQUORV_BENCH=ON && cmake --build build-bench -j 4
#   bench/whole_runs.sh build-bench
#
# quorv_avx2 is quorv with the vector kernels held at 256 bits, to show the
# gain on a processor whose widest vectors are AVX2.
set -euo pipefail

build=${1:-build-bench}
fast=$build/quorv
plain=$build/bench/quorv_plain
avx2=$build/bench/quorv_avx2
for program in "$fast" "$plain" "$avx2"; do
  [[ -x $program ]] || { echo "no $program: build with -DQUORV_BENCH=ON" >&2; exit 1; }
done
command -v hyperfine >/dev/null || { echo "hyperfine is needed" >&2; exit 1; }
[[ -x /usr/bin/time ]] || { echo "/usr/bin/time is needed (Debian package time)" >&2; exit 1; }

inputs=$(mktemp -d)
trap 'rm -rf "$inputs"' EXIT
records=100001

# AR(1) series x(k) = rho*x(k-1) + noise, with Box-Muller normals; for -r
# the times either step by 1 or by exponentially distributed gaps.
generate() {  # kind rho seed
  awk -v kind="$1" -v rho="$2" -v seed="$3" -v n="$records" 'BEGIN {
    srand(seed); x = 0; t = 0
    for (k = 1; k <= n; k++) {
      u = rand(); if (u < 1e-300) u = 1e-300
      x = rho * x + sqrt(-2 * log(u)) * cos(6.283185307179586 * rand())
      if (kind == "values") printf "%.17g\n", x
      else if (kind == "uniform") printf "%.17g\n", rand()
      else {
        if (kind == "even") t = k; else t += -log(1 - rand())
        printf "%.17g %.17g\n", t, x
      }
    }
  }'
}
generate values 0.9 1 >"$inputs/ar1.txt"
generate uniform 0 2 >"$inputs/uniform.txt"
generate even 0.99 3 >"$inputs/even_ar1.txt"
generate gaps 0.99 4 >"$inputs/gaps_ar1.txt"

# Every output must be the same, byte for byte, before any time counts.
check_same() {  # option input
  if ! cmp -s <("$fast" "$1" <"$2") <("$plain" "$1" <"$2"); then
    echo "quorv $1 and quorv_plain $1 differ on $(basename "$2")" >&2
    exit 1
  fi
}

compare() {  # option input runs [program]
  local option=$1 input=$2 runs=$3 program=${4:-$fast}
  check_same "$option" "$input"
  echo "### $(basename "$program") $option < $(basename "$input")"
  hyperfine --style basic --warmup 1 --runs "$runs" \
    --export-markdown "$inputs/table.md" \
    -n "$(basename "$program") $option" "$program $option < $inputs/$(basename "$input")" \
    -n "quorv_plain $option" "$plain $option < $inputs/$(basename "$input")" >/dev/null
  cat "$inputs/table.md"
  echo
}

echo "processor: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2-)"
echo "vector widths: $(grep -m1 '^flags' /proc/cpuinfo | grep -ow -e sse2 -e avx2 -e avx512f | tr '\n' ' ')"
echo
for option in -a -s -c; do compare $option "$inputs/ar1.txt" 3; done
for option in -a -s -c; do compare $option "$inputs/ar1.txt" 3 "$avx2"; done
compare -i "$inputs/uniform.txt" 20
compare -r "$inputs/even_ar1.txt" 2
compare -r "$inputs/gaps_ar1.txt" 2

echo "### peak memory (maximum resident set, KiB)"
echo "| run | quorv | quorv_plain |"
echo "|---|---:|---:|"
peak() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }
for run in "-a ar1" "-s ar1" "-c ar1" "-i uniform" "-r even_ar1" "-r gaps_ar1"; do
  set -- $run
  echo "| $1 < $2 | $(peak "$fast" "$1" <"$inputs/$2.txt") | $(peak "$plain" "$1" <"$inputs/$2.txt") |"
done
