#!/usr/bin/env bash
# Configures and builds into build/ (a development build for morvessin.localhost unless
# MORVESSIN_DOMAIN says otherwise); the bundle lands in build/bundle/.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DMORVESSIN_DOMAIN="${MORVESSIN_DOMAIN:-morvessin.localhost}" >/dev/null
cmake --build build -j"$(nproc)"
