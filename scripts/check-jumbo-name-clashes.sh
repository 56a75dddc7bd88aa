#!/usr/bin/env bash
# The clash script on a made-up batch: an unscoped enum's enumerator meets another file's constant
# of its name, while a scoped enum's and a class's enumerators stay in their own scopes.
set -euo pipefail
root="$1"
command -v ctags >/dev/null || { echo "universal-ctags is not installed"; exit 77; }
scratch="$(mktemp -d "${TMPDIR:-/tmp}/jumbo-clashes.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/build/Jumbo"
cat >"$scratch/a.cpp" <<'CPP'
namespace
{
enum : int
{
    kShared = 1,
    kOnlyHere = 2,
};
enum class Mode
{
    kScoped,
};
struct Holder
{
    enum
    {
        kMember,
    };
};
} // namespace
CPP
cat >"$scratch/b.cpp" <<'CPP'
namespace
{
constexpr int kShared = 4;
constexpr int kScoped = 5;
constexpr int kMember = 6;
} // namespace
CPP
printf '#include "%s"\n#include "%s"\n' "$scratch/a.cpp" "$scratch/b.cpp" >"$scratch/build/Jumbo/Fixture_0.cpp"
status=0
out="$(python3 "$root/scripts/jumbo-name-clashes.py" "$scratch/build")" || status=$?
expected="Fixture: enumerator kShared in $scratch/a.cpp $scratch/b.cpp
Fixture: variable kShared in $scratch/a.cpp $scratch/b.cpp"
[ "$status" -eq 1 ] && [ "$out" = "$expected" ] || { echo "exit $status, got:"; echo "$out"; echo "expected:"; echo "$expected"; exit 1; }
echo "an enumerator of an unscoped enum clashes with a constant of its name; scoped and class enumerators do not"
