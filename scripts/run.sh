#!/usr/bin/env bash
# Builds a development build, starts the local demo center (https://app.morvessin.localhost on
# 127.0.0.1:443) and the shell, which finds the center and opens its page. On a machine without
# a display both run on a private Xvfb desktop for a while; a screenshot is saved and its path
# printed.
set -euo pipefail
cd "$(dirname "$0")/.."
# Only what running needs (the bundle), not the test suite.
cmake -S . -B build -DMORVESSIN_DOMAIN="${MORVESSIN_DOMAIN:-morvessin.localhost}" >/dev/null
cmake --build build --target bundle -j"$(nproc)"
if [ -n "${DISPLAY:-}" ]; then
  /usr/bin/python3 dev/demo_center.py &
  center=$!
  trap 'kill "$center" 2>/dev/null || true' EXIT
  build/bundle/morvessin
  exit
fi
exec /usr/bin/python3 dev/headless_run.py
