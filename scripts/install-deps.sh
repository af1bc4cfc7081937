#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Lumarind need.
# Only missing packages are installed, so a prepared machine pays nothing.
set -euo pipefail

packages=(cmake ninja-build g++ libgtest-dev libgmock-dev python3 nodejs npm chromium)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

if ((${#missing[@]})); then
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo=sudo; fi
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
