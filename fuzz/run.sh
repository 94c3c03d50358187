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
cmake -S . -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DMORVESSIN_FUZZ=ON -DMORVESSIN_TESTS=OFF >/dev/null
cmake --build "$build" -j"${FUZZ_JOBS:-2}" --target fuzz_targets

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

status=0
for target in "${targets[@]}"; do
  name="${target#fuzz_}"
  mkdir -p "$build/corpus/$name" "$build/crashes/$name"
  echo "== $target: ${seconds}s"
  # Undefined behaviour already stops the run (-fno-sanitize-recover); leaks count as faults.
  if ! UBSAN_OPTIONS=print_stacktrace=1 ASAN_OPTIONS=detect_leaks=1 \
      "$build/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
      -print_final_stats=1 -artifact_prefix="$build/crashes/$name/" \
      "$build/corpus/$name" "fuzz/corpus/$name" 2>"$build/$target.log"; then
    echo "!! $target found a fault (input in $build/crashes/$name/):"
    tail -n 40 "$build/$target.log"
    status=1
  else
    grep -E '^(#[0-9]+.*DONE|stat::number_of_executed_units|stat::peak_rss_mb)' "$build/$target.log" || true
  fi
done
exit "$status"
