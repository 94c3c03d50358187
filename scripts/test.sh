#!/usr/bin/env bash
# Builds and runs every test: the unit tests and the end-to-end tests, which bring up their
# own Xvfb, window manager and session bus, then the parsers' fuzz targets. Exits non-zero on
# any failure. Two tests at a time: every end-to-end file has its own display, bus and network
# namespace, and the suite takes half the time.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh

# The fuzz targets (clang, ASan + UBSan, build-fuzz/) need Debian's clang. Their build runs at
# the lowest priority beside the tests, which spend much of their time waiting for windows and
# peers, and the targets run, 15 s each, once the tests are done.
fuzz=0
if command -v clang++ >/dev/null && [ -e "$(clang++ --print-runtime-dir)/libclang_rt.fuzzer-$(uname -m).a" ]; then
  fuzz=1
  mkdir -p build-fuzz
  FUZZ_BUILD_ONLY=1 FUZZ_JOBS=1 nice -n 19 fuzz/run.sh >build-fuzz/build.log 2>&1 &
  fuzz_build=$!
  trap 'kill "$fuzz_build" 2>/dev/null || true' EXIT
fi

(cd build && ctest --output-on-failure -j2)

if [ "$fuzz" = 1 ]; then
  if ! wait "$fuzz_build"; then
    tail -n 60 build-fuzz/build.log
    echo "the fuzz targets did not build" >&2
    exit 1
  fi
  trap - EXIT
  fuzz/run.sh 15
fi
