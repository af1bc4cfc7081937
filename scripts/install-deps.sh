#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Lumarind need.
# Only missing packages are installed, so a prepared machine pays nothing.
set -euo pipefail

