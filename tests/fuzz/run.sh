#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in the given build directory and runs each for a
# bounded time from a copy of its kept inputs (seed corpus and regression inputs), so the
# repository is never written to. Fails on any build warning, crash, sanitizer report,
# time-out or broken invariant; what a failing run found is copied to
# <build dir>/fuzz-findings/<target>/, to be kept under tests/fuzz/regression/<target>/
# once mended.
#
#   tests/fuzz/run.sh <build dir> [seconds per target, default 30] [target ...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
dir=${1:?usage: run.sh <build dir> [seconds] [target ...]}
secs=${2:-30}
shift $(( $# < 2 ? $# : 2 ))
cxx=${SMS_FUZZ_CXX:-clang++}
command -v "$cxx" >/dev/null || { echo "run.sh: $cxx not found (Debian: clang, libclang-rt-14-dev)"; exit 1; }

cmake -S "$root" -B "$dir" -DCMAKE_CXX_COMPILER="$cxx" -DSMS_FUZZ=ON -DSMS_BUILD_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# The targets whose layers are in the tree (the configuration lists them).
mapfile -t targets < <(if [ $# -gt 0 ]; then printf '%s\n' "$@"; else cat "$dir/tests/fuzz/fuzz_targets.txt"; fi)
[ ${#targets[@]} -gt 0 ] || { echo "run.sh: no fuzz targets configured"; exit 1; }
# Warnings fail the run, as in the other builds.
build_log=$(cmake --build "$dir" -j"$(nproc)" --target $(printf 'fuzz_%s ' "${targets[@]}") 2>&1) ||
  { echo "$build_log"; echo "run.sh: fuzz build failed"; exit 1; }
if grep -E 'warning|error' <<<"$build_log"; then echo "run.sh: fuzz build warnings"; exit 1; fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=()
for name in "${targets[@]}"; do
  corpus=$work/$name/corpus
  out=$work/$name/found
  mkdir -p "$corpus" "$out"
  for kept in "$here/corpus/$name" "$here/regression/$name"; do
    [ -d "$kept" ] && cp -r "$kept/." "$corpus/"
  done
  echo "=== fuzz_$name: ${secs}s"
  # A fixed seed (SMS_FUZZ_SEED overrides it) makes a CI run repeatable.
  if "$dir/tests/fuzz/fuzz_$name" -max_total_time="$secs" -timeout=60 -print_final_stats=1 \
       -seed="${SMS_FUZZ_SEED:-1}" \
       -artifact_prefix="$out/" "$corpus" >"$work/$name/log" 2>&1; then
    grep -E '^(Done|stat::number_of_executed_units)' "$work/$name/log" || true
  else
    echo "fuzz_$name FAILED:"
    grep -v '^INFO:' "$work/$name/log" | tail -60
    mkdir -p "$dir/fuzz-findings/$name"
    cp -r "$out/." "$dir/fuzz-findings/$name/"
    echo "inputs kept in $dir/fuzz-findings/$name/"
    failed+=("$name")
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzzing failed: ${failed[*]}"
  exit 1
fi
echo "fuzzing passed: ${targets[*]}"
