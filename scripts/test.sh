#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test. Exits non-zero on any failure.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"

bash "$root/scripts/build.sh"
# Tests never size themselves by the processor count; parallel runs only shorten the wall time.
ctest --test-dir "$build" --output-on-failure -j"${TEST_JOBS:-$(nproc)}" "$@"
