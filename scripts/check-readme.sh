#!/usr/bin/env bash
# Fails when the README names a path of the tree, or a build output, that does not exist, so the
# README cannot drift from the tree a new user clones.
#   check-readme.sh ROOT BUILD_DIR [--tree-only]
# The build outputs it names are the default build's: a sanitizer build, which makes some of them
# only when named (the player executable), checks the tree's paths only (--tree-only).
set -euo pipefail
root="${1:?usage: check-readme.sh ROOT BUILD_DIR [--tree-only]}"
build="${2:?usage: check-readme.sh ROOT BUILD_DIR [--tree-only]}"
tree_only=0
[ "${3:-}" = --tree-only ] && tree_only=1
readme="$root/README.md"
[ -f "$readme" ] || { echo "no README.md in $root" >&2; exit 1; }

missing=0
checked=0
while IFS= read -r path; do
  path="${path%.}"
  path="${path%,}"
  case "$path" in
    *'<'*) continue ;; # a pattern such as Fuzz/<target>/, not a path
    build/*)
      [ "$tree_only" -eq 1 ] && continue
      rest="${path#build/}"
      # Benchmarks are an option of the build; a build without them has none to name.
      if [[ "$rest" == Benchmarks/* ]] && [ ! -d "$build/Benchmarks" ]; then continue; fi
      # The demo folders (Demo/, and Demo-<game>/ for another game) are written by the demo
      # command, not by the build.
      if [[ "$rest" == Demo/* || "$rest" == Demo-*/* ]] && [ ! -d "$build/${rest%%/*}" ]; then continue; fi
      target="$build/$rest"
      ;;
    *) target="$root/$path" ;;
  esac
  checked=$((checked + 1))
  if [ ! -e "$target" ]; then
    echo "README.md names '$path', which does not exist ($target)" >&2
    missing=$((missing + 1))
  fi
done < <(grep -oE '(^|[^A-Za-z0-9_/.-])(\.ci|Runtime|Platform|Player|Fuzz|Tools|Benchmarks|scripts|cmake|build)/[A-Za-z0-9_./<>-]*' "$readme" |
         sed -E 's/^[^.A-Za-z]//' | sort -u)

if [ "$checked" -eq 0 ]; then
  echo "README.md names no path: the check read nothing" >&2
  exit 1
fi
[ "$missing" -eq 0 ] || exit 1
echo "README.md: all $checked named paths exist"
