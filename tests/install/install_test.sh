#!/usr/bin/env bash
# Installs the build into a temporary prefix, checks every installed file, and
# runs the installed program as the user of a normal installation would:
# from a folder the user may not write (settings under $XDG_CONFIG_HOME), and
# as a portable copy in a folder of its own (settings beside it).
#
#   install_test.sh BUILD_DIR
set -euo pipefail
build=$1

work=$(mktemp -d)
trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT
chmod 755 "$work"
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null

expected=(
  bin/lumarind
  lib/lumarind/liblumarind-window.so
  share/lumarind/help/index.html
  share/applications/lumarind.desktop
  share/icons/hicolor/scalable/apps/lumarind.svg
)
for size in 16 22 24 32 48 64 128 256; do
  expected+=("share/icons/hicolor/${size}x${size}/apps/lumarind.png")
done
diff <(printf '%s\n' "${expected[@]}" | sort) <(cd "$prefix" && find . -type f | sed 's|^\./||' | sort) ||
  { echo "FAIL: the installed files differ from the list above"; exit 1; }
[ -x "$prefix/bin/lumarind" ] || { echo "FAIL: bin/lumarind is not executable"; exit 1; }
# The installed program finds its window module (a missing one says so and exits 1).
if ! QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work" timeout 5 "$prefix/bin/lumarind" --help >/dev/null; then
  echo "FAIL: the installed program does not run"; exit 1
fi
desktop-file-validate "$prefix/share/applications/lumarind.desktop" ||
  { echo "FAIL: desktop-file-validate refused the launcher"; exit 1; }
for size in 16 22 24 32 48 64 128 256; do
  png="$prefix/share/icons/hicolor/${size}x${size}/apps/lumarind.png"
  # Width and height are the big-endian words at bytes 16 and 20 of a PNG.
  read -r width height < <(od -An -tu1 -j16 -N8 "$png" |
    awk '{ print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8 }')
  [ "$width" = "$size" ] && [ "$height" = "$size" ] || { echo "FAIL: $png is ${width}x${height}"; exit 1; }
done

# Runs PROGRAM --headless on a fresh album until it listens, then stops it
# with SIGTERM; the settings go where the program decides.
run_headless() {
  local program=$1 config=$2 as_user=("${@:3}")
  local album=$work/album-$RANDOM runtime=$work/runtime-$RANDOM out=$work/out-$RANDOM
  mkdir -p "$album" "$runtime" "$config"
  chmod 777 "$album" "$runtime" "$config"
  env XDG_CONFIG_HOME="$config" XDG_RUNTIME_DIR="$runtime" "${as_user[@]}" \
    "$program" --headless --root "$album" --port 0 >"$out" 2>&1 &
  local pid=$!
  for _ in $(seq 200); do
    grep -q "Listening for HTTP connections" "$out" && break
    sleep 0.1
  done
  grep -q "Listening for HTTP connections" "$out" || { echo "FAIL: $program did not listen:"; cat "$out"; exit 1; }
  kill -TERM "$pid"
  wait "$pid" || { echo "FAIL: $program ended with $?:"; cat "$out"; exit 1; }
  LAST_ALBUM=$album
}

# 1. Installed where the user may not write: the settings go to XDG_CONFIG_HOME.
if [ "$(id -u)" -eq 0 ]; then
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)  # root writes anywhere; nobody does not
else
  as_user=()
  chmod 555 "$prefix/bin"
fi
config=$work/config
run_headless "$prefix/bin/lumarind" "$config" "${as_user[@]}"
[ -f "$config/lumarind/vellisto.ini" ] || { echo "FAIL: no settings under XDG_CONFIG_HOME"; exit 1; }
grep -q "^root=$LAST_ALBUM" "$config/lumarind/vellisto.ini" || { echo "FAIL: the settings lack the root"; exit 1; }
[ ! -e "$prefix/bin/vellisto.ini" ] || { echo "FAIL: settings written beside a read-only program"; exit 1; }

# 2. A portable copy in a folder of its own keeps its settings beside it.
mkdir -p "$work/portable"
cp "$prefix/bin/lumarind" "$work/portable/"
run_headless "$work/portable/lumarind" "$work/config-portable"
[ -f "$work/portable/vellisto.ini" ] || { echo "FAIL: no settings beside the portable copy"; exit 1; }
[ ! -e "$work/config-portable/lumarind/vellisto.ini" ] || { echo "FAIL: the portable copy wrote to XDG_CONFIG_HOME"; exit 1; }

echo "install: every check passed"
