#!/usr/bin/env bash
# Builds what the demo needs (the player, the data-folder builder and the managed runtime's
# library, not the tests, benchmarks or fuzz targets), writes the data folder of the demo's game
# folder, Examples/Demo (a lit cube turning over a plane, in its light's shadow) or the one DEMO
# names, and runs the player on it:
# first headless in batch mode, then windowed on the session's own display (DISPLAY) when there is
# one, else on a virtual one (xvfb-run), saying which. The scene's script captures frame 30 into
# DemoFrame.png in the data folder and quits two frames later; a run still going after a few
# seconds (DEMO_SECONDS, default 10) is ended with SIGTERM, which reaches the player's window as
# WM_CLOSE and goes through the quit sequence. Prints where the player log and the captured frame
# are and exits with the player's exit code (the first run that failed, else 0).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"

# DEMO names another game folder of Examples/ (DEMO=Impacts: crates falling onto a ground, sparks
# and a counter); its script captures "<DEMO>Frame.png". Only a plain folder name is taken.
game="${DEMO:-Demo}"
case "$game" in
  "" | .* | */* | *[!A-Za-z0-9_-]*)
    echo "DEMO names a game folder of Examples/ by its plain name (got '$game')." >&2
    exit 2 ;;
esac
if [ ! -f "$root/Examples/$game/game.json" ]; then
  echo "Examples/$game is not a game folder (no game.json); the games are: $(cd "$root/Examples" && ls -d */ | tr -d / | tr '\n' ' ')" >&2
  exit 2
fi
bash "$root/scripts/build.sh" PlayerExecutable DataFolderBuilderTool MonoRuntimeShim
demo="$build/Demo"
if [ "$game" != Demo ]; then
  demo="$build/Demo-$game"
fi
data="$demo/Player_Data"
log="$data/output_log.txt"
frame="$data/${game}Frame.png"
rm -rf "$data" "$demo/config"
mkdir -p "$data"
# The builder compiles the game folder's script and writes a folder that runs as it is: it holds
# the managed runtime, the class library's core assembly and the script assembly.
"$build/Tools/DataFolderBuilder/data-folder-builder" --game "$root/Examples/$game" "$data"
echo "Demo data folder written to $data."
# The player finds its data folder next to its own executable (the resolved path, so a symbolic
# link would not do), so it runs from a copy beside it.
cp "$build/Player/Player" "$demo/Player"
cd "$demo"
export SDL_AUDIODRIVER=dummy
# The demo's preferences stay beside it, so every demo starts with the window its scene asks for.
export XDG_CONFIG_HOME="$demo/config"
seconds="${DEMO_SECONDS:-10}"

# Runs the player in the background for a few seconds, then sends SIGTERM; a player that ended
# by itself before (a start-up failure) keeps its own code. Sets the variable code.
run_for_a_while() {
  "$@" &
  local pid=$!
  local waited=0
  while [ "$waited" -lt "$((seconds * 10))" ] && kill -0 "$pid" 2>/dev/null; do
    sleep 0.1
    waited=$((waited + 1))
  done
  kill -TERM "$pid" 2>/dev/null || true
  code=0
  wait "$pid" || code=$?
  echo "The player ended with code $code."
}

show_log() {
  echo "-- The player log is $log:"
  cat "$log" 2>/dev/null || echo "(no player log)"
}

show_frame() {
  if [ -f "$frame" ]; then
    echo "-- The captured frame is $frame${1:-}"
  else
    echo "-- No frame was captured ($frame is missing)"
  fi
}

echo "== Batch mode, headless (no display, no video driver needed)"
code=0
rm -f "$frame"
run_for_a_while env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=dummy "$demo/Player" -batchmode
show_log
show_frame " (batch mode draws on the null device: it holds no picture)"
if [ "$code" -ne 0 ]; then
  exit "$code"
fi

# The windowed run uses the device the build settings give (their graphics API list is OpenGL
# core, then Null): the OpenGL device on the X11 window, else device selection falls back to the
# null device.
# A window on the user's own screen when there is one; a virtual screen only when there is none.
rm -f "$frame"
if [ -n "${DISPLAY:-}" ]; then
  echo "== Windowed, on your display $DISPLAY"
  run_for_a_while "$demo/Player"
elif command -v xvfb-run > /dev/null 2>&1; then
  echo "== Windowed, on a virtual X11 display (no DISPLAY is set; xvfb-run, SDL's x11 driver): nothing is shown"
  # xvfb-run runs one command: the timed run goes through a shell of its own. Its screen is
  # larger than the scene's 1280 x 720 window.
  SDL_VIDEODRIVER=x11 xvfb-run -a -s '-screen 0 1920x1080x24' bash -c "$(declare -f run_for_a_while); seconds=$seconds; \
    run_for_a_while '$demo/Player'; exit \$code" && code=0 || code=$?
else
  echo "== No X11 display and no xvfb-run (scripts/install-deps.sh installs it): the windowed run is skipped."
  exit 0
fi
show_log
show_frame
exit "$code"
