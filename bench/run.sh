#!/usr/bin/env bash
# The shell against the bare WebKitGTK floor, and the updater against curl and minisign: builds
# the shell and the bench programs, then runs everything interleaved on a private Xvfb desktop
# (in a network namespace of its own when run as root) and prints each figure with min, median,
# max and the shell's ratio to the floor. bench/run_bench.py says what each figure measures.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
cmake --build build -j"$(nproc)" --target bench_programs
exec /usr/bin/python3 bench/run_bench.py
