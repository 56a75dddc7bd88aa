#!/usr/bin/env bash
# The layering check on two small libraries: a lower one calling a higher one must fail with
# a message naming both and the symbol; the downward call, and the same call inside a declared
# knot, must pass.
#   check-layering-test.sh CHECK_SCRIPT CXX
set -euo pipefail
check="$1"
cxx="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

cat > lower.cpp <<'SRC'
int HigherFunction(int);
int LowerFunction(int x) { return x + 1; }
int LowerCallsUp(int x) { return HigherFunction(x); }
SRC
cat > higher.cpp <<'SRC'
int LowerFunction(int);
int HigherFunction(int x) { return LowerFunction(x) * 2; }
SRC
"$cxx" -c lower.cpp -o lower.o
"$cxx" -c higher.cpp -o higher.o
ar rcs libLower.a lower.o
ar rcs libHigher.a higher.o

fail() { echo "FAILED: $*"; exit 1; }

printf '0 Lower Runtime/Lower %s\n1 Higher Runtime/Higher %s\n' "$work/libLower.a" "$work/libHigher.a" > upward.txt
if bash "$check" upward.txt > out.txt 2>&1; then
  cat out.txt
  fail "an upward call passed the check"
fi
grep -qF 'layering: Lower (Runtime/Lower) calls up into Higher (Runtime/Higher): HigherFunction(int)' out.txt ||
  { cat out.txt; fail "the message does not name both libraries and the symbol"; }
[ "$(wc -l < out.txt)" -eq 1 ] || { cat out.txt; fail "the downward call was reported too"; }

printf '0 Lower Runtime/Lower %s\n0 Higher Runtime/Higher %s\n' "$work/libLower.a" "$work/libHigher.a" > knot.txt
bash "$check" knot.txt > out.txt 2>&1 || { cat out.txt; fail "a call inside a knot failed the check"; }

# A library that is not built in this configuration is skipped.
printf '0 Higher Runtime/Higher %s\n1 Missing Runtime/Missing %s\n' "$work/libHigher.a" "$work/libMissing.a" > missing.txt
bash "$check" missing.txt > out.txt 2>&1 || { cat out.txt; fail "a missing library failed the check"; }

# A test double compiled into a production library fails, naming the library and the symbol.
cat > fake.cpp <<'SRC'
struct FakeClock { int Now(); };
int FakeClock::Now() { return 7; }
SRC
"$cxx" -c fake.cpp -o fake.o
ar rcs libFaked.a fake.o
printf '0 Faked Runtime/Faked %s\n' "$work/libFaked.a" > fake.txt
if bash "$check" fake.txt > out.txt 2>&1; then cat out.txt; fail "a library defining a Fake symbol passed"; fi
grep -qF 'layering: Faked (Runtime/Faked) defines a test double: FakeClock::Now()' out.txt ||
  { cat out.txt; fail "the test-double message does not name the library and the symbol"; }

# A host header outside Platform/ fails; the allowance lets a listed file through.
mkdir -p root/Runtime/Lower root/scripts/layering
printf '#include <pthread.h>\n' > root/Runtime/Lower/Threads.cpp
printf '0 Lower Runtime/Lower %s\n' "$work/libLower.a" > headers.txt
if bash "$check" headers.txt "$work/root" > out.txt 2>&1; then fail "a host header outside Platform/ passed"; fi
grep -qF 'layering: Lower (Runtime/Lower) includes a host header outside Platform/: Runtime/Lower/Threads.cpp:1:#include <pthread.h>' out.txt ||
  { cat out.txt; fail "the host-header message"; }
echo 'Runtime/Lower/Threads.cpp   # the one file that binds the threads' > root/scripts/layering/host-header-allowance.txt
bash "$check" headers.txt "$work/root" > out.txt 2>&1 || { cat out.txt; fail "an allowed host header failed"; }
echo "layering check test passed"
