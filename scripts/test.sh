#!/usr/bin/env bash
# Builds and runs every test: the unit tests and the end-to-end tests, which bring up their
# own Xvfb, window manager and session bus. Exits non-zero on any failure. Two tests at a time:
# every end-to-end file has its own display, bus and network namespace, and the suite takes
# half the time.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
cd build
ctest --output-on-failure -j2
# The parsers' fuzz targets, 15 s each, where Debian's clang is installed (build-fuzz/).
cd ..
if command -v clang++ >/dev/null && [ -e "$(clang++ --print-runtime-dir)/libclang_rt.fuzzer-$(uname -m).a" ]; then
  fuzz/run.sh 15
fi
