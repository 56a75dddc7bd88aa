#!/usr/bin/env bash
# Runs the README's "Make your own game" commands exactly as written, in a scratch folder whose
# build/ holds this build's builder and player, and checks that there are five of them and that the
# game ran and logged its greeting.
#   check-readme-game.sh BUILD_DIR
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "$1" && pwd)"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/build/Tools/DataFolderBuilder" "$scratch/build/Player"
ln -s "$build/Tools/DataFolderBuilder/data-folder-builder" "$scratch/build/Tools/DataFolderBuilder/data-folder-builder"
ln -s "$build/Player/Player" "$scratch/build/Player/Player"
# The block after the marker, between its fences.
awk '/<!-- make-your-own-game -->/ { found = 1; next }
     found && /^```sh$/ { inside = 1; next }
     inside && /^```$/ { exit }
     inside { print }' "$root/README.md" > "$scratch/commands.sh"
if [ ! -s "$scratch/commands.sh" ]; then
  echo "FAILED: the README has no make-your-own-game block" >&2
  exit 1
fi
# Commands are the lines outside the here-documents.
commands="$(awk '/<<.EOF.$/ { count++; inside = 1; next } inside && /^EOF$/ { inside = 0; next } !inside { count++ }
                 END { print count + 0 }' "$scratch/commands.sh")"
if [ "$commands" -ne 5 ]; then
  echo "FAILED: the block has $commands commands, not five" >&2
  exit 1
fi
code=0
(cd "$scratch" && env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy HOME="$scratch" \
  timeout 120 bash -e commands.sh > "$scratch/out.txt" 2>&1) || code=$?
if [ "$code" -ne 0 ]; then
  cat "$scratch/out.txt" >&2
  echo "FAILED: the commands ended with $code" >&2
  exit 1
fi
if ! grep -qF "Hello from my game" "$scratch/MyGame-Build/Hello_Data/output_log.txt"; then
  cat "$scratch/out.txt" >&2
  echo "FAILED: the game did not log its greeting" >&2
  exit 1
fi
echo "1 passed, 0 failed"
