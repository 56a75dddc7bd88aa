#!/usr/bin/env bash
# The precompiled header's digest (pch-sum.sh) on two small clones: the same tree in two folders
# gives one digest, whatever the folders are called; a one-character change to a header it read, or
# another flag, gives another; a failed make leaves neither header nor digest behind.
#   pch-sum-test.sh PCH_SUM_SCRIPT COMPILER
set -euo pipefail
script="$1" compiler="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*"; exit 1; }

# A clone: a header of the source folder, included through -I<root>, from a list header the build
# folder (inside the clone, as CI's are) generates.
clone() {
  mkdir -p "$1/Lib" "$1/build/gen"
  printf '#pragma once\ninline int Answer() { return 42; }\n' > "$1/Lib/Value.h"
  printf '#include "Lib/Value.h"\n#include <vector>\n' > "$1/build/gen/List.h"
}
# Makes the header in clone $1 with extra flags; prints its digest.
make_header() {
  local root="$1"
  shift
  (cd "$root/build" && bash "$script" "$root" "$root/build" "$compiler" -I"$root" -std=c++17 "$@" \
    -xc++-header -MD -MT List.h.o -MF List.h.o.d -o List.h.o -c "$root/build/gen/List.h") || return 1
  cat "$root/build/List.h.pch.sum"
}

clone "$work/first/src"
clone "$work/second-clone/src"
first="$(make_header "$work/first/src")"
[ "$(make_header "$work/second-clone/src")" = "$first" ] || fail "the same tree in another folder gave another digest"
cmp -s "$work/first/src/build/List.h.o" "$work/first/src/build/List.h.pch" || fail "the .pch is not the header made"
[ "$(make_header "$work/first/src")" = "$first" ] || fail "made again, the header gave another digest"

printf '#pragma once\ninline int Answer() { return 43; }\n' > "$work/second-clone/src/Lib/Value.h"
[ "$(make_header "$work/second-clone/src")" != "$first" ] || fail "a changed header kept the digest"
[ "$(make_header "$work/first/src" -DEXTRA=1)" != "$first" ] || fail "another flag kept the digest"

printf '#error broken\n' > "$work/first/src/Lib/Value.h"
if make_header "$work/first/src" > /dev/null 2>&1; then fail "a failed make succeeded"; fi
[ ! -e "$work/first/src/build/List.h.pch" ] && [ ! -e "$work/first/src/build/List.h.pch.sum" ] ||
  fail "a failed make left the earlier header or digest"
echo "precompiled header digest test passed"
