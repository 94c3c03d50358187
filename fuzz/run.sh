#!/usr/bin/env bash
# Builds the fuzz targets with clang (ASan + UBSan) into build-fuzz/ and runs each for SECONDS
# (default 15) from its corpus in fuzz/corpus/<target>/. New inputs go to build-fuzz/corpus/,
# so the committed corpus only changes by hand. Exits non-zero when a target finds a fault;
# the input that caused it is left in build-fuzz/crashes/<target>/.
# Usage: fuzz/run.sh [SECONDS] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-15}"
shift || true
build=build-fuzz
# -O1 with line tables, as libFuzzer recommends: quicker to build than -O2 -g (about 15 % a
# file), and backtraces still name the line.
cmake -S . -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG" \
      -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG" \
      -DMORVESSIN_FUZZ=ON -DMORVESSIN_TESTS=OFF >/dev/null
cmake --build "$build" -j"${FUZZ_JOBS:-2}" --target fuzz_targets
# FUZZ_BUILD_ONLY=1: build and stop (scripts/test.sh builds beside the other tests).
[ "${FUZZ_BUILD_ONLY:-0}" = 1 ] && exit 0

if [ "$#" -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for source in fuzz/fuzz_*.cpp; do targets+=("$(basename "$source" .cpp)"); done
fi

# The extraction target works in a folder under TMPDIR that libFuzzer's exit does not remove.
export TMPDIR="$PWD/$build/tmp"
rm -rf "$TMPDIR"
mkdir -p "$TMPDIR"

# Two targets at a time by default (FUZZ_JOBS), one per core: each is a single process.
run_target() {
  local target=$1 name="${1#fuzz_}"
  mkdir -p "$build/corpus/$name" "$build/crashes/$name"
  # Undefined behaviour already stops the run (-fno-sanitize-recover); leaks count as faults.
  if ! UBSAN_OPTIONS=print_stacktrace=1 ASAN_OPTIONS=detect_leaks=1 \
      "$build/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
      -print_final_stats=1 -artifact_prefix="$build/crashes/$name/" \
      "$build/corpus/$name" "fuzz/corpus/$name" 2>"$build/$target.log"; then
    { echo "!! $target found a fault (input in $build/crashes/$name/):"; tail -n 40 "$build/$target.log"; } >"$build/$target.report"
    return 1
  fi
  { echo "== $target: ${seconds}s"
    grep -E '^(#[0-9]+.*DONE|stat::number_of_executed_units|stat::peak_rss_mb)' "$build/$target.log" || true
  } >"$build/$target.report"
}

status=0
jobs_at_once="${FUZZ_JOBS:-2}"
running=0
for target in "${targets[@]}"; do
  if [ "$running" -ge "$jobs_at_once" ]; then
    wait -n || status=1
    running=$((running - 1))
  fi
  run_target "$target" &
  running=$((running + 1))
done
while [ "$running" -gt 0 ]; do
  wait -n || status=1
  running=$((running - 1))
done
for target in "${targets[@]}"; do cat "$build/$target.report"; done
exit "$status"
