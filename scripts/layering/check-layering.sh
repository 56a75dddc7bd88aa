#!/usr/bin/env bash
# Fails when a library calls up the library order, when a production library defines a test
# double (a Fake symbol: fakes live in *TestSupport files or libraries only tests link), when a
# library's file includes a header of a higher library's folder that is not a listed seam
# (include-seams.txt), or when engine code outside Platform/ includes an operating-system, SDL,
# EGL or Mono header.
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
declare -a ranks=() names=() folders=() archives=()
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

# Test doubles stay out of the player: no listed library's objects define a Fake symbol.
for ((i = 0; i < count; i++)); do
  while read -r symbol; do
    status=1
    echo "layering: ${names[$i]} (${folders[$i]}) defines a test double: $symbol"
  done < <(c++filt < "$work/def.$i" | grep -E 'Fake' || true)
done

# Includes point down like links: a library's own files (tests aside) include a header of a
# higher-ranked library's folder only when include-seams.txt lists it.
if [ -n "$root" ]; then
  seams="$root/scripts/layering/include-seams.txt"
  # Every listed library counts here, built in this configuration or not.
  : > "$work/folders"
  while read -r rank name folder archive; do
    [ -n "${rank:-}" ] && [ -d "$root/$folder" ] && echo "$rank $name $folder" >> "$work/folders"
  done < "$manifest"
  : > "$work/seams"
  [ -f "$seams" ] && sed -e 's/[[:space:]]*#.*$//' -e '/^$/d' "$seams" > "$work/seams"
  (cd "$root" && awk '{print $3}' "$work/folders" | xargs -r grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]+"' \
      --include='*.h' --include='*.cpp' --include='*.inc' 2>/dev/null || true) > "$work/includes"
  while IFS= read -r message; do
    status=1
    echo "$message"
  done < <(awk -v seams="$work/seams" -v folders="$work/folders" '
    BEGIN {
      while ((getline line < folders) > 0) { split(line, f, " "); n++; rank[n] = f[1]; name[n] = f[2]; dir[n] = f[3] }
      while ((getline line < seams) > 0) {
        if (line ~ /\/\*$/) prefix[++np] = substr(line, 1, length(line) - 1); else listed[line] = 1
      }
    }
    # The library whose folder holds the path most deeply, or 0.
    function owner(path,   k, best, length_) {
      best = 0; length_ = 0
      for (k = 1; k <= n; k++)
        if ((index(path, dir[k] "/") == 1) && length(dir[k]) > length_) { best = k; length_ = length(dir[k]) }
      return best
    }
    {
      file = $0; sub(/:.*/, "", file)
      rest = substr($0, length(file) + 2); lineno = rest; sub(/:.*/, "", lineno)
      if (file ~ /(Tests|TestSupport)\.(h|cpp)$/ || file ~ /\/(RuntimeTests|LiveTests)\//) next
      header = rest; sub(/^[^"]*"/, "", header); sub(/".*$/, "", header)
      from = owner(file); to = owner(header)
      if (from == 0 || to == 0 || rank[to] <= rank[from] || (header in listed)) next
      for (k = 1; k <= np; k++) if (index(header, prefix[k]) == 1) next
      printf "layering: %s (%s) includes up into %s (%s) outside a listed seam: %s:%s: %s\n", name[from], dir[from], name[to], dir[to], file, lineno, header
    }' "$work/includes")
fi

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
