#!/usr/bin/env bash
# Installs what is missing, builds, writes the demo data folder and runs the player on it.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"

bash "$root/scripts/build.sh"
demo="$build/Demo"
data="$demo/Player_Data"
mkdir -p "$data"
"$build/Tools/DataFolderBuilder/data-folder-builder" "$data"
# The managed runtime the player loads: the runtime library and the class library's core assembly.
mkdir -p "$data/Mono/etc" "$data/Managed/mono/4.5"
cp "$build/Runtime/Mono/Shim/mono.dll" "$data/Mono/mono.dll"
cp /usr/lib/mono/4.5/mscorlib.dll "$data/Managed/mono/4.5/mscorlib.dll"
echo "Demo data folder written to $data."
player="$build/Player/Player"
if [ ! -x "$player" ]; then
  echo "The player is not built yet: its entry point has not landed. Everything else was built in $build."
  exit 0
fi
# The player finds its data folder next to its own executable (the resolved path, so a symbolic
# link would not do), so it runs from a copy beside it.
cp "$player" "$demo/Player"
cd "$demo"
export SDL_AUDIODRIVER=dummy
seconds="${DEMO_SECONDS:-3}"

# Runs the player for a few seconds, then ends it with SIGTERM, which reaches the player's window
# as WM_CLOSE and goes through the quit sequence; the run must end with code 0.
run_for_a_while() {
  "$@" &
  local pid=$!
  sleep "$seconds"
  kill -TERM "$pid" 2>/dev/null || true
  local code=0
  wait "$pid" || code=$?
  echo "The player ended with code $code."
  [ "$code" -eq 0 ]
}

echo "== Batch mode, headless (no display, no video driver needed)"
rm -f "$data/output_log.txt"
env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=dummy \
  bash -c "$(declare -f run_for_a_while); seconds=$seconds; run_for_a_while '$demo/Player' -batchmode"
echo "-- $data/output_log.txt:"
cat "$data/output_log.txt" 2>/dev/null || echo "(no player log)"

# The windowed run uses the device the build settings give (their graphics API list is OpenGL
# core, then Null): where no OpenGL device can be made yet, device selection falls back to the
# null device, so this run works before the OpenGL device exists.
echo "== Windowed, on an X11 display (xvfb-run, SDL's x11 driver)"
rm -f "$data/output_log.txt"
if command -v xvfb-run > /dev/null 2>&1; then
  SDL_VIDEODRIVER=x11 xvfb-run -a \
    bash -c "$(declare -f run_for_a_while); seconds=$seconds; run_for_a_while '$demo/Player'"
  echo "-- $data/output_log.txt:"
  cat "$data/output_log.txt" 2>/dev/null || echo "(no player log)"
else
  echo "xvfb-run is missing: scripts/install-deps.sh installs it."
  exit 1
fi
