#!/usr/bin/env bash
# Installs the Debian packages tscsim needs that this machine lacks.
# Safe to repeat: when nothing is missing it asks no package server.
set -euo pipefail

packages=(
  g++ clang clang-format libclang-rt-14-dev cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-translations-l10n libgl-dev
  libqcustomplot-dev
  libboost-dev libceres-dev libsundials-dev libcli11-dev nlohmann-json3-dev
  pybind11-dev python3-dev python3-numpy  # the Python module
  python3-mpmath python3-scipy python3-pytest  # references, the ODE oracle, the module's tests
  fonts-ipafont-gothic fonts-ipafont-mincho fontconfig
  locales  # the sources of the comma and multi-byte locales the tests build
  poppler-utils librsvg2-bin  # the tests read back the PDF and SVG pictures
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

if ((${#missing[@]} > 0)); then
  sudo=()
  if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi
  echo "Installing: ${missing[*]}"
  "${sudo[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y "${missing[@]}"
fi
