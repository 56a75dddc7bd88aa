#!/usr/bin/env bash
# Runs each test of a failed suite test ("Suite.*", one ctest test per GoogleTest suite, or
# "A.*:B.*" for suites sharing a process) once more in a process of its own, with the suite test's
# command, environment and folder, and prints each one's verdict and the output of those that
# fail: a suite's process stops at its first crash, and a leak the checker finds at its exit names
# no test. Exits non-zero when a test fails alone.
#   run-suite-alone.sh BUILD_DIR 'Suite.*'
set -euo pipefail
build="${1:?usage: run-suite-alone.sh BUILD_DIR SUITE_TEST}"
name="${2:?usage: run-suite-alone.sh BUILD_DIR SUITE_TEST}"
[[ "$name" == *'.*' ]] || exit 0 # not a suite test: ctest's output already names it
json="$(ctest --test-dir "$build" --show-only=json-v1 -R "^$(sed 's/[][().*+?^$|]/\\&/g' <<<"$name")\$")"
mapfile -t command < <(jq -r --arg name "$name" '.tests[] | select(.name == $name) | .command[]' <<<"$json")
if [ "${#command[@]}" -eq 0 ]; then
  echo "$name: no such test in $build" >&2
  exit 1
fi
property() { jq -r --arg name "$name" --arg property "$1" \
  '.tests[] | select(.name == $name) | .properties[]? | select(.name == $property) | .value | if type == "array" then .[] else . end' <<<"$json"; }
mapfile -t environment < <(property ENVIRONMENT)
folder="$(property WORKING_DIRECTORY)"
# The suite test's own filter is its last argument; every test it selects runs alone.
filter="${command[-1]#--gtest_filter=}"
unset 'command[-1]'
mapfile -t tests < <(cd "${folder:-$build}" && env "${environment[@]}" "${command[@]}" --gtest_list_tests --gtest_filter="$filter" |
  awk '/^[^ ]/ { suite = $1; next } /^  / { print suite $1 }')
echo "Each test of $name alone (${#tests[@]}):"
failed=0
output="$(mktemp)"
trap 'rm -f "$output"' EXIT
for test in "${tests[@]}"; do
  if (cd "${folder:-$build}" && env "${environment[@]}" "${command[@]}" --gtest_filter="$test") >"$output" 2>&1; then
    echo "  passed: $test"
  else
    echo "  FAILED: $test"
    sed 's/^/    /' "$output"
    failed=$((failed + 1))
  fi
done
if [ "$failed" -eq 0 ]; then
  echo "Every test of $name passed alone: the suite failed on what one test left for a later one, or at its exit"
fi
[ "$failed" -eq 0 ]
