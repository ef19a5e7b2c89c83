#!/usr/bin/env bash
# Whole runs of quorv on generated inputs of 100001 records, timed with
# hyperfine, against quorv_form (the same program with its loops held to
# one form): the plain loops, and for -a and -s the plain full lag-by-lag
# sum that they ran before they stopped at the end of the leading positive
# run (quorv_form plain -c, which sums and prints every lag to n/3). Then
# the cost of -a against the length of the leading positive run, and the
# peak memory of every run.
#
#   cmake --preset bench && cmake --build --preset bench   (or -DQUORV_BENCH=ON)
#   bench/whole_runs.sh build-bench
set -euo pipefail

build=${1:-build-bench}
fast=$build/quorv
forms=$build/bench/quorv_form
for program in "$fast" "$forms"; do
  [[ -x $program ]] || { echo "no $program: build with -DQUORV_BENCH=ON" >&2; exit 1; }
done
for tool in hyperfine jq awk; do
  command -v $tool >/dev/null || { echo "$tool is needed" >&2; exit 1; }
done
[[ -x /usr/bin/time ]] || { echo "/usr/bin/time is needed (Debian package time)" >&2; exit 1; }

inputs=$(mktemp -d)
trap 'rm -rf "$inputs"' EXIT
records=100001

# AR(1) series x(k) = rho*x(k-1) + noise, with Box-Muller normals; a random
# walk (rho = 1, its c(i) positive to n/3); for -r the times either step by 1
# or by exponentially distributed gaps.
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
generate values 1 5 >"$inputs/walk.txt"
generate uniform 0 2 >"$inputs/uniform.txt"
generate even 0.99 3 >"$inputs/even_ar1.txt"
generate gaps 0.99 4 >"$inputs/gaps_ar1.txt"

# Every form must print the same bytes before any time counts.
check_same() {  # option input
  for form in plain v128 v256 v512; do
    "$forms" "$form" -h >/dev/null 2>&1 || continue
    if ! cmp -s <("$fast" "$1" <"$2") <("$forms" "$form" "$1" <"$2"); then
      echo "quorv $1 and quorv_form $form $1 differ on $(basename "$2")" >&2
      exit 1
    fi
  done
}

# Mean, standard deviation and minimum in ms of `runs` timed runs, after warm-up.
time_runs() {  # runs command
  hyperfine --style none --warmup 2 --runs "$1" --export-json "$inputs/time.json" "$2" \
    >/dev/null 2>&1
  jq -r '.results[0] | "\(.mean * 1000) \(.stddev * 1000) \(.min * 1000)"' "$inputs/time.json"
}

row() {  # label command runs baseline-label baseline-command baseline-runs
  local mine base
  mine=$(time_runs "$3" "$2")
  base=$(time_runs "$6" "$5")
  awk -v run="$1" -v against="$4" -v mine="$mine" -v base="$base" 'BEGIN {
    split(mine, m, " "); split(base, b, " ")
    printf "| %s | %.1f ± %.1f | %.1f | %s | %.1f ± %.1f | %.1f | %.1f | %.1f |\n",
           run, m[1], m[2], m[3], against, b[1], b[2], b[3], b[1] / m[1], b[3] / m[3]
  }'
}

echo "processor: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')"
echo "best form: $("$forms" v512 -h >/dev/null 2>&1 && echo v512 || echo 'v256 or less')"
echo
for option in -a -s -c; do check_same $option "$inputs/ar1.txt"; done
check_same -r "$inputs/even_ar1.txt"
check_same -r "$inputs/gaps_ar1.txt"

full="$forms plain -c"
echo "| run | mean [ms] | fastest [ms] | against | mean [ms] | fastest [ms] | ratio of means | ratio of fastest |"
echo "|---|---:|---:|---|---:|---:|---:|---:|"
row "quorv -a < ar1" "$fast -a < $inputs/ar1.txt" 50 "plain full sum" "$full < $inputs/ar1.txt > /dev/null" 3
row "quorv -s < ar1" "$fast -s < $inputs/ar1.txt" 50 "plain full sum" "$full < $inputs/ar1.txt > /dev/null" 3
row "quorv -i < ar1" "$fast -i < $inputs/ar1.txt" 50 "quorv -a < ar1" "$fast -a < $inputs/ar1.txt" 50
row "quorv -a < walk" "$fast -a < $inputs/walk.txt" 10 "plain full sum" "$full < $inputs/walk.txt > /dev/null" 3
row "quorv -c < ar1" "$fast -c < $inputs/ar1.txt" 10 "plain -c" "$full < $inputs/ar1.txt" 3
row "v256 -c < ar1" "$forms v256 -c < $inputs/ar1.txt" 10 "plain -c" "$full < $inputs/ar1.txt" 3
row "quorv -r < even_ar1" "$fast -r < $inputs/even_ar1.txt" 10 "plain -r" "$forms plain -r < $inputs/even_ar1.txt" 5
row "v256 -r < even_ar1" "$forms v256 -r < $inputs/even_ar1.txt" 10 "plain -r" "$forms plain -r < $inputs/even_ar1.txt" 5
row "quorv -r < gaps_ar1" "$fast -r < $inputs/gaps_ar1.txt" 50 "plain -r" "$forms plain -r < $inputs/gaps_ar1.txt" 50
row "quorv -i < uniform" "$fast -i < $inputs/uniform.txt" 100 "quorv -a < uniform" "$fast -a < $inputs/uniform.txt" 100
echo

echo "### the cost of -a against the leading positive run L"
echo "| series | L | mean [ms] | fastest [ms] |"
echo "|---|---:|---:|---:|"
for rho in 0 0.5 0.9 0.99 0.999; do
  generate values "$rho" 6 >"$inputs/rho.txt"
  # L: the last lag before the first c(i) that is not positive.
  length=$("$fast" -c <"$inputs/rho.txt" | awk 'NR > 2 && !($2 > 0) && !found { print $1 - 1; found = 1 }')
  [[ -n $length ]] || length="n/3"
  t=$(time_runs 20 "$fast -a < $inputs/rho.txt")
  awk -v rho="$rho" -v L="$length" -v t="$t" 'BEGIN {
    split(t, m, " "); printf "| AR(1), rho = %s | %s | %.1f | %.1f |\n", rho, L, m[1], m[3] }'
done
echo

echo "### peak memory (maximum resident set, KiB)"
echo "| run | quorv | plain |"
echo "|---|---:|---:|"
peak() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }
for run in "-a ar1" "-s ar1" "-c ar1" "-a walk" "-i uniform" "-r even_ar1" "-r gaps_ar1"; do
  set -- $run
  echo "| $1 < $2 | $(peak "$fast" "$1" <"$inputs/$2.txt") | $(peak "$forms" plain "$1" <"$inputs/$2.txt") |"
done
