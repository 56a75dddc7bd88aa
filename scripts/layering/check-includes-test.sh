#!/usr/bin/env bash
# The include half of the layering check on a small tree: a lower library including a header of a
# higher one must fail with a message naming the file, the line and both folders; the downward
# include, a test's include and a listed seam must pass.
#   check-includes-test.sh CHECK_SCRIPT
set -euo pipefail
check="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
fail() { echo "FAILED: $*"; exit 1; }

mkdir -p root/Runtime/Lower root/Runtime/Higher root/scripts/layering
printf '#pragma once\n' > root/Runtime/Higher/Service.h
printf '#pragma once\n' > root/Runtime/Higher/Seam.h
printf '#pragma once\n' > root/Runtime/Lower/Value.h
printf '#include "Runtime/Higher/Service.h"\n' > root/Runtime/Lower/UserTests.cpp
printf '#include "Runtime/Lower/Value.h"\n' > root/Runtime/Higher/Service.cpp
printf '#include "Runtime/Lower/Value.h"\n\n#include "Runtime/Higher/Service.h"\n' > root/Runtime/Lower/User.cpp
# The archives need not exist: includes are checked for every listed library.
printf '0 Lower Runtime/Lower %s\n1 Higher Runtime/Higher %s\n' "$work/libLower.a" "$work/libHigher.a" > manifest.txt

if bash "$check" manifest.txt "$work/root" > out.txt 2>&1; then cat out.txt; fail "an upward include passed"; fi
grep -qxF 'layering: Lower (Runtime/Lower) includes up into Higher (Runtime/Higher) outside a listed seam: Runtime/Lower/User.cpp:3: Runtime/Higher/Service.h' out.txt ||
  { cat out.txt; fail "the message does not name the file, the line and both folders"; }
[ "$(wc -l < out.txt)" -eq 1 ] || { cat out.txt; fail "the downward include or the test's include was reported"; }

# A listed seam, one header or a whole folder, lets the include through.
printf 'Runtime/Higher/Service.h   # not moved yet\n' > root/scripts/layering/include-seams.txt
bash "$check" manifest.txt "$work/root" > out.txt 2>&1 || { cat out.txt; fail "a listed seam failed the check"; }
printf 'Runtime/Higher/*\n' > root/scripts/layering/include-seams.txt
bash "$check" manifest.txt "$work/root" > out.txt 2>&1 || { cat out.txt; fail "a listed seam folder failed the check"; }
printf 'Runtime/Higher/Seam.h\n' > root/scripts/layering/include-seams.txt
if bash "$check" manifest.txt "$work/root" > out.txt 2>&1; then fail "another header's listing let the include through"; fi

# Libraries of one knot share a level: includes between them pass.
rm root/scripts/layering/include-seams.txt
printf '0 Lower Runtime/Lower %s\n0 Higher Runtime/Higher %s\n' "$work/libLower.a" "$work/libHigher.a" > knot.txt
bash "$check" knot.txt "$work/root" > out.txt 2>&1 || { cat out.txt; fail "an include inside a knot failed the check"; }
echo "include check test passed"
