#!/usr/bin/env bash
# Fails when a library calls up the library order, or when engine code outside Platform/
# includes an operating-system, SDL, EGL or Mono header.
#
#   check-layering.sh MANIFEST SOURCE_ROOT
#
# MANIFEST (written by the configure step) has one line per library, lowest first:
#   <rank> <name> <folder> <archive>
# Libraries of one knot share a rank. An edge runs up when a symbol a library's objects leave
# undefined is defined by a library of a higher rank and by none at or below its own.
set -euo pipefail
manifest="$1"
root="${2:-}"
nm_tool="${NM:-nm}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

status=0
declare -a ranks names folders archives
while read -r rank name folder archive; do
  [ -z "${rank:-}" ] && continue
  # A library that is not built in this configuration has nothing to check.
  [ -f "$archive" ] || continue
  ranks+=("$rank"); names+=("$name"); folders+=("$folder"); archives+=("$archive")
done < "$manifest"

count=${#names[@]}
for ((i = 0; i < count; i++)); do
  "$nm_tool" -g --format=posix "${archives[$i]}" 2>/dev/null |
    awk 'NF >= 2 && $2 != "U" && $2 != "w" && $2 != "v" && $1 !~ /:$/ {print $1}' | sort -u > "$work/def.$i"
  "$nm_tool" -g --format=posix "${archives[$i]}" 2>/dev/null |
    awk '$2 == "U" || $2 == "w" {print $1}' | sort -u | comm -23 - "$work/def.$i" > "$work/undef.$i"
done

for ((i = 0; i < count; i++)); do
  # What this library and everything at or below its rank defines.
  : > "$work/below"
  for ((j = 0; j < count; j++)); do
    [ "${ranks[$j]}" -le "${ranks[$i]}" ] && cat "$work/def.$j" >> "$work/below"
  done
  sort -u "$work/below" -o "$work/below"
  comm -23 "$work/undef.$i" "$work/below" > "$work/open"
  [ -s "$work/open" ] || continue
  for ((j = 0; j < count; j++)); do
    [ "${ranks[$j]}" -gt "${ranks[$i]}" ] || continue
    comm -12 "$work/open" "$work/def.$j" > "$work/up"
    if [ -s "$work/up" ]; then
      status=1
      while read -r symbol; do
        echo "layering: ${names[$i]} (${folders[$i]}) calls up into ${names[$j]} (${folders[$j]}): $(echo "$symbol" | c++filt)"
      done < "$work/up"
    fi
  done
done

# Only Platform/ and the files listed in the allowance talk to the host's own headers.
if [ -n "$root" ]; then
  allowed="$root/scripts/layering/host-header-allowance.txt"
  pattern='^[[:space:]]*#[[:space:]]*include[[:space:]]*<(unistd\.h|pthread\.h|dlfcn\.h|fcntl\.h|sched\.h|semaphore\.h|dirent\.h|poll\.h|signal\.h|execinfo\.h|link\.h|cpuid\.h|windows\.h|sys/[^>]*|SDL[^>]*|EGL/[^>]*|GL/[^>]*|GLES[^>]*|mono/[^>]*|X11/[^>]*)>'
  for ((i = 0; i < count; i++)); do
    folder="${folders[$i]}"
    case "$folder" in Platform/*|Tools/*) continue ;; esac
    [ -d "$root/$folder" ] || continue
    while IFS= read -r hit; do
      file="${hit%%:*}"
      relative="${file#"$root"/}"
      case "$relative" in *Tests.cpp|*TestSupport.h|*TestSupport.cpp) continue ;; esac
      if [ -f "$allowed" ] && grep -qxF "$relative" <(sed -e 's/[[:space:]]*#.*$//' -e '/^$/d' "$allowed"); then
        continue
      fi
      status=1
      echo "layering: ${names[$i]} ($folder) includes a host header outside Platform/: ${hit#"$root"/}"
    done < <(grep -rnE "$pattern" "$root/$folder" --include='*.h' --include='*.cpp' --include='*.inc' 2>/dev/null || true)
  done
fi

exit $status
