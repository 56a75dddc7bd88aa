#!/usr/bin/env bash
# Installs what is missing, builds, and runs the player on the demo data folder.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"

bash "$root/scripts/build.sh"
player="$build/Player/Player"
if [ ! -x "$player" ]; then
  echo "The player is not built yet: its entry point has not landed. Everything else was built in $build."
  exit 0
fi
exec "$player"
