#!/usr/bin/env bash
# Lists, one a line and sorted, what our tests, benchmarks and fuzz targets make in FOLDER (a
# TMPDIR) under the names they use: nimbo-* (TemporaryPath, TemporaryFolder) and fuzz-*
# (MakeScratchFolderForFuzzing). What a player keeps there by design is left out: the
# single-instance guard's folder nimbo-player-<uid>; each game's shader cache sits in a folder
# named after the game, which neither name matches.
#   scratch-leftovers.sh FOLDER
set -euo pipefail
folder="${1:?usage: scratch-leftovers.sh FOLDER}"
find "$folder" -mindepth 1 -maxdepth 1 \( -name 'nimbo-*' -o -name 'fuzz-*' \) ! -name "nimbo-player-$(id -u)" \
  -printf '%f\n' 2>/dev/null | LC_ALL=C sort
