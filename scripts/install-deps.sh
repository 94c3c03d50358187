#!/usr/bin/env bash
# Installs every Debian 12 package the shell needs to build, run and be tested.
set -euo pipefail
SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO=sudo; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends \
  build-essential cmake pkg-config ca-certificates \
  libgtk-3-dev libwebkit2gtk-4.1-dev libayatana-appindicator3-dev libnotify-dev \
  nlohmann-json3-dev libcurl4-openssl-dev libssl-dev libsodium-dev libarchive-dev \
  libgtest-dev libgmock-dev libbenchmark-dev libglib2.0-dev-bin \
  nodejs \
  xvfb xauth openbox wmctrl x11-utils xdotool imagemagick weston \
  dbus dbus-x11 python3 python3-dbus python3-gi gir1.2-gtk-3.0 gir1.2-webkit2-4.1 \
  xdg-utils openssl systemd libnotify-bin dunst xfce4-panel \
  bubblewrap xdg-dbus-proxy minisign \
  librsvg2-bin dpkg-dev lintian desktop-file-utils appstream
# The fuzz targets (fuzz/run.sh): clang with its libFuzzer and sanitizer runtimes.
$SUDO apt-get install -y --no-install-recommends clang libclang-rt-14-dev
