#!/usr/bin/env bash
# Prints the name of every test a build's ctest tests run, one a line, as one ctest test per test
# would name it ("Prefix.Suite.Name"): a suite test ("Suite.*", PLAYER_CTEST_PER_SUITE, or
# "A.*:B.*" for suites sharing a process) stands for each test of those suites in its executable's
# own list; a test without a GoogleTest filter is its own name. Given LABEL_REGEX, only the tests with a label it matches.
#   list-test-names.sh BUILD_DIR [LABEL_REGEX]
set -euo pipefail
build="${1:?usage: list-test-names.sh BUILD_DIR [LABEL_REGEX]}"
labels="${2:-}"
declare -A listings
while IFS=$'\x1f' read -r name executable filter; do
  if [[ "$filter" != *'.*' ]]; then
    echo "$name"
  else
    if [ -z "${listings[$executable]+set}" ]; then
      listings[$executable]="$("$executable" --gtest_list_tests | awk '/^[^ ]/ { suite = $1; next } /^  / { print suite $1 }')"
    fi
    prefix="${name%"$filter"}"
    IFS=: read -ra suites <<<"$filter"
    for suite in "${suites[@]}"; do
      suite="${suite%'*'}"
      awk -v suite="$suite" -v prefix="$prefix" 'index($0, suite) == 1 { print prefix $0 }' <<<"${listings[$executable]}"
    done
  fi
done < <(ctest --test-dir "$build" --show-only=json-v1 | jq -r --arg labels "$labels" '
  .tests[]
  | select($labels == "" or any(.properties[]?; .name == "LABELS" and ([.value] | flatten | any(test($labels)))))
  | ((.command // []) | map(select(startswith("--gtest_filter="))) | first // "" | ltrimstr("--gtest_filter=")) as $filter
  | [.name, (.command // [""])[0], $filter] | join("\u001f")')
