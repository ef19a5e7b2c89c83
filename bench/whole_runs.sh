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
for tool in hyperfine jq awk; do
  command -v $tool >/dev/null || { echo "$tool is needed" >&2; exit 1; }
done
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

# Mean, standard deviation and minimum in ms of `runs` timed runs of one command,
# after one warm-up run (two for the short ones).
time_runs() {  # runs command
  local warmup=$(($1 > 3 ? 2 : 1))
  hyperfine --style none --warmup $warmup --runs "$1" --export-json "$inputs/time.json" "$2" \
    >/dev/null 2>&1
  jq -r '.results[0] | "\(.mean * 1000) \(.stddev * 1000) \(.min * 1000)"' "$inputs/time.json"
}

compare() {  # option input fast_runs plain_runs [program]
  local option=$1 input=$2 program=${5:-$fast}
  check_same "$option" "$input"
  local fast_time plain_time
  fast_time=$(time_runs "$3" "$program $option < $input")
  plain_time=$(time_runs "$4" "$plain $option < $input")
  awk -v run="$(basename "$program") $option < $(basename "$input")" \
      -v fast="$fast_time" -v plain="$plain_time" 'BEGIN {
    split(fast, f, " "); split(plain, p, " ")
    printf "| %s | %.1f ± %.1f | %.1f | %.1f ± %.1f | %.1f | %.1f | %.1f |\n",
           run, f[1], f[2], f[3], p[1], p[2], p[3], p[1] / f[1], p[3] / f[3]
  }'
}

echo "processor: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')"
echo "vector widths: $(grep -m1 '^flags' /proc/cpuinfo | grep -ow -e sse2 -e avx2 -e avx512f | tr '\n' ' ')"
echo
# On a shared machine other work only ever slows a run down, so the ratio of
# the fastest runs is given beside the ratio of the means.
echo "| run | mean [ms] | fastest [ms] | plain mean [ms] | plain fastest [ms] | ratio of means | ratio of fastest |"
echo "|---|---:|---:|---:|---:|---:|---:|"
for option in -a -s -c; do compare $option "$inputs/ar1.txt" 10 3; done
for option in -a -s -c; do compare $option "$inputs/ar1.txt" 10 3 "$avx2"; done
compare -i "$inputs/uniform.txt" 100 50
compare -r "$inputs/even_ar1.txt" 10 2
compare -r "$inputs/gaps_ar1.txt" 50 2
echo

echo "### peak memory (maximum resident set, KiB)"
echo "| run | quorv | quorv_plain |"
echo "|---|---:|---:|"
peak() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }
for run in "-a ar1" "-s ar1" "-c ar1" "-i uniform" "-r even_ar1" "-r gaps_ar1"; do
  set -- $run
  echo "| $1 < $2 | $(peak "$fast" "$1" <"$inputs/$2.txt") | $(peak "$plain" "$1" <"$inputs/$2.txt") |"
done
