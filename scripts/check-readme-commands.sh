#!/usr/bin/env bash
# Runs the README's commands as a new user types them: every fenced block whose info string holds
# the word "readme-test" (written ```sh readme-test; the first word still picks the highlighting),
# in the README's order, each as one `bash -e` script from the root of a fresh copy of the tree,
# with a scratch folder as HOME, and fails naming the first block (by its README line) that does not
# end with 0. A block added anywhere with that label is run too; blocks without it (the two
# whole-tree commands, the sanitizer runs, examples with placeholder paths) are not.
#   check-readme-commands.sh ROOT
# The environment may set how many jobs a build takes (CMAKE_BUILD_PARALLEL_LEVEL, from BUILD_JOBS
# when unset); the commands themselves run unchanged.
set -euo pipefail
root="$(cd "${1:?usage: check-readme-commands.sh ROOT}" && pwd)"
readme="$root/README.md"
scratch="$(mktemp -d /tmp/readme-commands-XXXXXX)"
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/home" "$scratch/tree" "$scratch/blocks"

# The blocks, one file each, named by the README line of their opening fence.
awk -v out="$scratch/blocks" '
  !inside && /^```/ { inside = 1; labelled = ($0 ~ /(^```|[ \t])readme-test([ \t]|$)/); if (labelled) { n++; file = sprintf("%s/%03d-%d.sh", out, n, NR) }; next }
  inside && /^```/ { inside = 0; labelled = 0; next }
  inside && labelled { print > file }' "$readme"
mapfile -t blocks < <(find "$scratch/blocks" -name '*.sh' | sort)
if [ "${#blocks[@]}" -eq 0 ]; then
  echo "README.md has no block labelled readme-test: the check ran nothing" >&2
  exit 1
fi

# A fresh copy: what a clone of this tree holds (tracked files and new ones not ignored).
git -C "$root" ls-files -z --cached --others --exclude-standard |
  (cd "$root" && xargs -0 sh -c 'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done' sh) |
  tar -C "$root" --null -T - -cf - | tar -C "$scratch/tree" -xf -

# The compiler cache stays the one the caller's builds fill: its default folder is under HOME, and
# under the scratch HOME every compile of the copy would miss (the cache never changes what a
# build makes, only how long it takes).
if [ -z "${CCACHE_DIR:-}" ] && command -v ccache > /dev/null 2>&1; then
  CCACHE_DIR="$(ccache -k cache_dir 2> /dev/null || true)"
  [ -z "$CCACHE_DIR" ] || export CCACHE_DIR
fi
export HOME="$scratch/home"
export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-${BUILD_JOBS:-$(nproc)}}"
# What a new user's shell does not hold: a build folder or log chosen elsewhere. (CI=true, when
# set, stays: it only picks the compiler flags, and with them the compiler cache CI fills.)
unset NIMBO_LOG_FILE BUILD_DIR
for block in "${blocks[@]}"; do
  line="$(basename "$block" .sh)"
  line="${line#*-}"
  echo "-- README.md line $line:"
  sed 's/^/   $ /' "$block"
  code=0
  (cd "$scratch/tree" && bash -e "$block") > "$scratch/out.txt" 2>&1 || code=$?
  if [ "$code" -ne 0 ]; then
    tail -n 40 "$scratch/out.txt" >&2
    echo "FAILED: the block at README.md line $line ended with $code" >&2
    exit 1
  fi
done
echo "${#blocks[@]} README blocks ran, each ended with 0"
