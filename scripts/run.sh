#!/usr/bin/env bash
# Builds a development build and starts the shell. On a machine without a display it runs the
# shell under a private Xvfb for a while, saves a screenshot and says where.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
if [ -n "${DISPLAY:-}" ]; then
  exec build/bundle/morvessin
fi
exec /usr/bin/python3 dev/headless_run.py
