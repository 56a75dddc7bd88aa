#!/usr/bin/env bash
# cached-mcs.sh CACHE_FOLDER COMPILER ARGUMENT...: runs the C# compiler as given, or, when an
# earlier run with the same inputs stored its output in CACHE_FOLDER, copies that instead (an empty
# CACHE_FOLDER: always runs it). CI's three build folders compile the same assemblies from the same
# sources, and mcs writes no path of a source, a reference or the output folder into an assembly
# without debug symbols: such runs are keyed by the compiler (resolved path, size, modification
# time), every argument with the output, sources and references by file name, and the bytes of
# every source and reference, so one folder's compile serves the others. With debug symbols (the
# .mdb beside the assembly holds each source's full path) the paths as given and the working folder
# are keyed too. A failed compile is never stored; entries are written under a temporary name and
# renamed, so builds sharing the folder see a whole entry or none.
set -euo pipefail
cache="$1"
shift
[ -n "$cache" ] || exec "$@"

compiler="$(command -v "$1" || true)"
[ -n "$compiler" ] || exec "$@"
compiler="$(readlink -f "$compiler")"

symbols=0
out=""
for argument in "${@:2}"; do
  case "$argument" in
    -debug- | /debug-) symbols=0 ;;
    -debug* | /debug* | -g) symbols=1 ;;
    -out:*) out="${argument#-out:}" ;;
    # Options that read files (or find references) the key does not hash: always compiled.
    -res* | -linkres* | -key* | -recurse* | -win32* | -addmodule* | -doc* | -pkg* | -lib* | @*) exec "$@" ;;
  esac
done
# No output named: nothing to store.
[ -n "$out" ] || exec "$@"

# Each field with its length, so no two field lists give the same text; a file's bytes go in as
# their hash, all files hashed by one sha256sum run in argument order.
fields=""
files=()
field() { fields+="${#1}:$1"$'\n'; }
named() { if [ "$symbols" -eq 1 ]; then field "$1"; else field "${1##*/}"; fi; }
field "managed assembly 1"
field "$compiler"
field "$(stat -c '%s %.9Y' -- "$compiler")"
[ "$symbols" -eq 0 ] || field "$PWD"
field "$#"
for argument in "${@:2}"; do
  case "$argument" in
    -out:*) field "-out:"; named "$out" ;;
    -r:*)
      if [ -f "${argument#-r:}" ]; then
        field "-r:"
        named "${argument#-r:}"
        files+=("${argument#-r:}")
      else
        field "$argument"
      fi
      ;;
    -* | /*:*) field "$argument" ;;
    *)
      if [ -f "$argument" ]; then
        field "source"
        named "$argument"
        files+=("$argument")
      else
        field "$argument"
      fi
      ;;
  esac
done
# NUL-ended lines: sha256sum escapes no name then, so each line starts with its hash.
hashes=""
[ "${#files[@]}" -eq 0 ] || hashes="$(sha256sum -z -- "${files[@]}" | cut -z -c1-64 | tr '\0' '\n')"
key="$(printf '%s%s\n' "$fields" "$hashes" | sha256sum | cut -c1-40)"

entry="$cache/$key"
if [ -f "$entry.out" ] && { [ "$symbols" -eq 0 ] || [ -f "$entry.mdb" ]; }; then
  if cp -- "$entry.out" "$out" && { [ "$symbols" -eq 0 ] || cp -- "$entry.mdb" "$out.mdb"; }; then
    exit 0
  fi
  rm -f -- "$out" "$out.mdb"
fi

"$@"

# Stored quietly: a cache that cannot be written leaves the build as it was. The symbols go
# first, so a whole assembly entry always has its symbols beside it.
store() {
  local temporary="$cache/.$key.$$.$2.partial"
  if cp -- "$1" "$temporary" 2>/dev/null && mv -f -- "$temporary" "$entry.$2" 2>/dev/null; then
    return 0
  fi
  rm -f -- "$temporary"
  return 1
}
if mkdir -p -- "$cache" 2>/dev/null && [ -f "$out" ]; then
  if [ "$symbols" -eq 0 ] || { [ -f "$out.mdb" ] && store "$out.mdb" mdb; }; then
    store "$out" out || true
  fi
fi
exit 0
