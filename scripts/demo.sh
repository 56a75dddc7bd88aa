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
echo "Demo data folder written to $data."
player="$build/Player/Player"
if [ ! -x "$player" ]; then
  echo "The player is not built yet: its entry point has not landed. Everything else was built in $build."
  exit 0
fi
# The player finds its data folder next to its own executable, so it runs from a copy beside it.
cp "$player" "$demo/Player"
cd "$demo"
exec "$demo/Player"
