#!/usr/bin/env bash
# Installs the build into a scratch prefix as a user does (cmake --install BUILD --prefix DIR) and
# goes from there to a running game folder with the installed programs only: the builder writes
# the folder (with the installed runtime), a copy of the player runs it in batch mode until SIGTERM.
#   check-install.sh BUILD_DIR
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$1"
prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT
failures=0
fail() {
  echo "FAILED: $1" >&2
  failures=$((failures + 1))
}

cmake --install "$build" --prefix "$prefix" > /dev/null
for program in Player data-folder-builder shader-builder mono.dll; do
  [ -f "$prefix/bin/$program" ] || fail "bin/$program was not installed"
done
mkdir -p "$prefix/game"
"$prefix/bin/data-folder-builder" "$prefix/game/Game_Data" || fail "the installed builder failed"
cmp -s "$prefix/bin/mono.dll" "$prefix/game/Game_Data/Mono/mono.dll" ||
  fail "the written folder does not hold the installed runtime"
cp "$prefix/bin/Player" "$prefix/game/Game"
env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy "$prefix/game/Game" -batchmode &
pid=$!
sleep 3
kill -TERM "$pid" 2>/dev/null || true
code=0
wait "$pid" || code=$?
[ "$code" -eq 0 ] || fail "the installed player ended with $code"
grep -qF "Initialize engine version: " "$prefix/game/Game_Data/output_log.txt" 2>/dev/null ||
  fail "the installed player's log has no start-up line"
# A game folder, the demo's, with the installed programs only: the builder takes the engine
# assembly and the runtime from beside itself.
[ -f "$prefix/bin/NimboEngine.dll" ] || fail "bin/NimboEngine.dll was not installed"
mkdir -p "$prefix/demo"
"$prefix/bin/data-folder-builder" --game "$root/Examples/Demo" "$prefix/demo/Game_Data" > "$prefix/demo-builder.txt" 2>&1 ||
  fail "the installed builder failed on Examples/Demo: $(tail -3 "$prefix/demo-builder.txt")"
cmp -s "$prefix/bin/NimboEngine.dll" "$prefix/demo/Game_Data/Managed/NimboEngine.dll" ||
  fail "the game's folder does not hold the installed engine assembly"
cp "$prefix/bin/Player" "$prefix/demo/Game"
code=0
(cd "$prefix/demo" && env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy HOME="$prefix"   timeout 60 ./Game -batchmode > /dev/null 2>&1) || code=$?
[ "$code" -eq 0 ] || fail "the installed player ended the demo with $code"
[ -f "$prefix/demo/Game_Data/DemoFrame.png" ] || fail "the installed player's demo captured no frame"
if [ "$failures" -ne 0 ]; then
  exit 1
fi
echo "1 passed, 0 failed"
