#!/usr/bin/env bash
# Builds a development build, starts the local demo center (https://app.morvessin.localhost on
# 127.0.0.1:443) and the shell, which finds the center and opens its page. On a machine without
# a display both run on a private Xvfb desktop for a while; a screenshot is saved and its path
# printed.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
if [ -n "${DISPLAY:-}" ]; then
  /usr/bin/python3 dev/demo_center.py &
  center=$!
  trap 'kill "$center" 2>/dev/null || true' EXIT
  build/bundle/morvessin
  exit
fi
exec /usr/bin/python3 dev/headless_run.py
