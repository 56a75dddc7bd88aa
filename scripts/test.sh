#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test. Exits non-zero on any failure.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"

bash "$root/scripts/build.sh"
# CI starts the next build folder's compile beside the suite once this file exists (.ci/run).
[ -z "${CI_BUILT_MARK:-}" ] || : >"$CI_BUILT_MARK"
# Tests never size themselves by the processor count; parallel runs only shorten the wall time.
if ! ctest --test-dir "$build" --output-on-failure -j"${TEST_JOBS:-$(nproc)}" "$@"; then
  # A failed suite test ("Suite.*" or "A.*:B.*", CI's build) runs each of its tests once more alone,
  # to name the ones that fail: a suite's process stops at its first crash.
  sed -n 's/^[0-9]*://p' "$build/Testing/Temporary/LastTestsFailed.log" 2>/dev/null | while read -r name; do
    bash "$root/scripts/run-suite-alone.sh" "$build" "$name" || true
  done
  exit 1
fi
