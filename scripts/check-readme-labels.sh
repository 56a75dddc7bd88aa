#!/usr/bin/env bash
# Fails when a test label the README's "Test labels" table names selects no test of the build, so
# `ctest -L LABEL` does what the README says it does.
#   check-readme-labels.sh ROOT BUILD_DIR
set -euo pipefail
root="${1:?usage: check-readme-labels.sh ROOT BUILD_DIR}"
build="${2:?usage: check-readme-labels.sh ROOT BUILD_DIR}"
# The rows "| `Label` | ..." of the first table after the heading.
mapfile -t labels < <(awk '/^### Test labels/ {inside = 1; next}
  inside && /^\| `/ {sub(/^\| `/, ""); sub(/`.*/, ""); print; table = 1; next}
  inside && /^\|/ {table = 1; next}
  table {exit}' "$root/README.md")
if [ "${#labels[@]}" -eq 0 ]; then
  echo "README.md has no \"Test labels\" table: the check read nothing" >&2
  exit 1
fi
json="$(ctest --test-dir "$build" --show-only=json-v1)"
failures=0
for label in "${labels[@]}"; do
  count="$(jq --arg wanted "$label" \
    '[.tests[] | select(any(.properties[]?; .name == "LABELS" and (.value | if type == "array" then any(. == $wanted) else . == $wanted end)))] | length' <<< "$json")"
  if [ "$count" -eq 0 ]; then
    echo "README.md names the test label '$label', which selects no test" >&2
    failures=$((failures + 1))
  fi
done
[ "$failures" -eq 0 ] || exit 1
echo "${#labels[@]} labels, each selects its tests"
