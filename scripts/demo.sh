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
# The player finds its data folder next to its own executable, so it runs from a copy beside it.
cp "$player" "$demo/Player"
cd "$demo"
# Without a display the player runs headless in batch mode.
args=()
if [ -z "${DISPLAY:-}" ]; then
  export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
  args+=(-batchmode)
fi
status=0
"$demo/Player" "${args[@]}" || status=$?
if [ -f "$data/output_log.txt" ]; then
  echo "Player log: $data/output_log.txt"
else
  echo "The player wrote no log file; its output is above."
fi
echo "The player ended with exit code $status."
exit "$status"
