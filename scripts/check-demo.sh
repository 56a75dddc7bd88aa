#!/usr/bin/env bash
# Runs scripts/demo.sh as a user would, on the built player, builder and managed runtime, in a
# scratch tree whose build step does nothing (everything is built already): once whole, where it
# must end with 0, show the batch run's log and say where the scene's captured frame is, and once with the player made to fail at start-up
# (the builder's "globalgamemanagers.assets" taken away), where it must end with the player's code 1
# and show why.
#   check-demo.sh PLAYER DATA_FOLDER_BUILDER MONO_RUNTIME
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
player="$1" builder="$2" runtime="$3"

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/tree/scripts" "$scratch/build/Player" "$scratch/build/Runtime/Mono/Shim" \
  "$scratch/build/Tools/DataFolderBuilder"
cp "$root/scripts/demo.sh" "$scratch/tree/scripts/demo.sh"
cp -r "$root/Examples" "$scratch/tree/Examples"
printf '#!/usr/bin/env bash\n' > "$scratch/tree/scripts/build.sh"
cp "$player" "$scratch/build/Player/Player"
cp "$runtime" "$scratch/build/Runtime/Mono/Shim/mono.dll"

# The demo's builder: the real one, then whatever BREAK names is taken out of the folder.
cat > "$scratch/build/Tools/DataFolderBuilder/data-folder-builder" <<EOF
#!/usr/bin/env bash
"$builder" "\$@" || exit \$?
if [ -n "\${BREAK:-}" ]; then rm -f "\${@: -1}/\$BREAK"; fi
EOF
chmod +x "$scratch/build/Tools/DataFolderBuilder/data-folder-builder"

failures=0
fail() {
  echo "FAILED: $1" >&2
  failures=$((failures + 1))
}

run_demo() {
  local code=0
  BUILD_DIR="$scratch/build" DEMO_SECONDS=2 bash "$scratch/tree/scripts/demo.sh" > "$scratch/out.txt" 2>&1 || code=$?
  echo "$code"
}

code="$(run_demo)"
out="$(cat "$scratch/out.txt")"
[ "$code" -eq 0 ] || fail "the whole demo ended with $code"
log="$scratch/build/Demo/Player_Data/output_log.txt"
grep -qF -- "-- The player log is $log:" <<< "$out" || fail "the demo did not say where the log is"
grep -qF "Forcing GfxDevice: Null" <<< "$out" || fail "the batch run's log did not name the null device"
grep -qF "NullGfxDevice:" <<< "$out" || fail "the batch run's log has no null device lines"
[ -f "$log" ] || fail "no player log at $log"
frame="$scratch/build/Demo/Player_Data/DemoFrame.png"
grep -qF -- "-- The captured frame is $frame" <<< "$out" || fail "the demo did not say where the captured frame is"
grep -qE "Demo scene loaded on [0-9]+ processors: capturing frame 30 into DemoFrame.png" <<< "$out" || fail "the demo scene's script did not start"
grep -qE "== Windowed, on (your display|a virtual X11 display)|the windowed run is skipped" <<< "$out" ||
  fail "the demo did not say which display the window went to"

code="$(BREAK=globalgamemanagers.assets run_demo)"
broken="$(cat "$scratch/out.txt")"
[ "$code" -eq 1 ] || fail "the demo with a failing player ended with $code, not the player's 1"
grep -qF "PlayerInitEngineGraphics: PreloadData is missing. It should always be there." <<< "$broken" ||
  fail "the failing run did not show the player's reason"
grep -qF "Error: Failed to initialize player" <<< "$broken" || fail "the failing run did not show the player's message"

if [ "$failures" -ne 0 ]; then
  echo "-- whole run:" >&2
  echo "$out" >&2
  echo "-- failing run:" >&2
  echo "$broken" >&2
  exit 1
fi
echo "2 passed, 0 failed"
