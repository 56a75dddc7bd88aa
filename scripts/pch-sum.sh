#!/usr/bin/env bash
# pch-sum.sh SOURCE_ROOT BUILD_ROOT COMPILER ARGUMENT...: makes a precompiled header as given (its
# object, -o X.o, with -MF's dependency file), then X.pch beside it (the same file) and X.pch.sum: a
# digest of everything the header's bytes depend on, with no path of this clone in it. clang's header
# names the clone's files, so its bytes differ from one clone to the next; the compiler cache hashes
# X.pch.sum instead of a header so named (CCACHE_PCH_EXTSUM), and a second clone's units using it hit
# the cache while any change to a flag or to a file it read still misses. Keyed: the compiler
# (resolved path, size, modification time), every argument, and every file of the dependency file
# by path and bytes, paths inside the build or source folder relative to it.
set -euo pipefail
source_root="$1" build_root="$2"
shift 2

out="" depfile="" previous=""
for argument in "$@"; do
  case "$previous" in
    -o) out="$argument" ;;
    -MF) depfile="$argument" ;;
  esac
  previous="$argument"
done
# Nothing to describe: made as given.
[ -n "$out" ] && [ -n "$depfile" ] || exec "$@"
pch="${out%.o}.pch"
# A failed make leaves no header a unit could take for the new one.
rm -f -- "$pch" "$pch.sum"
"$@"

# The build folder first: it may lie inside the source folder.
# Sets $relative (no subshell: it runs for every file read).
relative() {
  case "$1" in
    "$build_root" | "$build_root"/*) relative="@build${1#"$build_root"}" ;;
    "$source_root" | "$source_root"/*) relative="@source${1#"$source_root"}" ;;
    *) relative="$1" ;;
  esac
}

# Each field with its length, so no two field lists give the same text.
fields=""
field() { fields+="${#1}:$1"$'\n'; }
compiler="$(command -v "$1" || true)"
[ -z "$compiler" ] || compiler="$(readlink -f "$compiler")"
field "precompiled header 1"
field "$compiler"
[ -z "$compiler" ] || field "$(stat -c '%s %.9Y' -- "$compiler")"
field "$#"
for argument in "${@:2}"; do
  # A path glued to its option (-I/x, -fsanitize-ignorelist=/x) as well as a lone one.
  case "$argument" in
    -I/* | -isystem/* | -iquote/*) relative "/${argument#*/}" && field "${argument%%/*}$relative" ;;
    *=/*) relative "${argument#*=}" && field "${argument%%=*}=$relative" ;;
    *) relative "$argument" && field "$relative" ;;
  esac
done
# The dependency file: the output, a colon, then every file read; lines continued with a backslash.
files=()
while read -r file; do
  files+=("$file")
done < <(sed -e 's/\\$//' -e 's/^[^ ]*: *//' -- "$depfile" | tr -s ' \t' '\n\n' | sed '/^$/d')
field "${#files[@]}"
# Relative entries are relative to the build folder (where the compiler runs); "..", resolved by
# name only, so a clone reached through a link still matches its roots.
paths=() digests=()
if [ "${#files[@]}" -gt 0 ]; then
  mapfile -t paths < <(realpath -m -s -- "${files[@]}")
  mapfile -t digests < <(sha256sum -- "${files[@]}" | cut -d' ' -f1)
fi
for index in "${!files[@]}"; do
  relative "${paths[$index]}"
  field "$relative"
  field "${digests[$index]}"
done

ln -f -- "$out" "$pch"
printf '%s' "$fields" | sha256sum | cut -d' ' -f1 >"$pch.sum.new"
mv -f -- "$pch.sum.new" "$pch.sum"
