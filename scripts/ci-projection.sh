#!/usr/bin/env bash
# The projected wall time of a cold CI run on 2 cores, from one run's own records:
#   ci-projection.sh STEPS FOLDER...
# STEPS holds a line per CI step, "NAME CPU_SECONDS NINJA_SECONDS [WAITED_SECONDS]": the processor
# time the step's processes used, the summed time of the ninja steps it ran, and the part of
# their ninja-log time a background build spent waiting for a core at idle priority (beyond its
# processor time; .ci/run), left out of both. Each FOLDER's .ninja_log gives the cold build work:
# the time of every output's last build, each ninja step counted once, less the waits. The
# projection is half that work plus half the processor time the steps spent outside ninja (the
# tests and smokes), since 2 cores run both two at a time. Over 40 minutes a warning follows.
# The build work is only a cold build's when the compiler cache was empty for it.
set -euo pipefail
steps="$1"
shift
cold=0
edges=0
for folder in "$@"; do
  [ -f "$folder/.ninja_log" ] || continue
  # v5 lines: start end mtime output command-hash (milliseconds). The last line of an output is
  # its latest build; the outputs of one ninja step share start, end and hash.
  read -r ms n < <(awk '!/^#/ && NF >= 5 { last[$4] = $1 " " $2 " " $5 }
    END { for (o in last) { split(last[o], f, " "); key = last[o]; if (!(key in seen)) { seen[key] = 1; ms += f[2] - f[1]; n++ } }
          printf "%d %d\n", ms, n }' "$folder/.ninja_log")
  cold=$((cold + ms))
  edges=$((edges + n))
done
other="$(awk '{ d = $2 - $3; if (d > 0) s += d } END { printf "%d", s }' "$steps")"
waited="$(awk '{ s += $4 } END { printf "%d", s }' "$steps")"
cold=$((cold - waited * 1000))
projected=$(((cold / 1000 + other) / 2))
printf 'Projected cold run on 2 cores: %d min %d s (cold build work %d s in %d ninja steps, tests and smokes %d s of processor time)\n' \
  $((projected / 60)) $((projected % 60)) $((cold / 1000)) "$edges" "$other"
if [ "$projected" -gt 2400 ]; then
  echo "Warning: the projected cold run on 2 cores takes more than 40 minutes (the limit CI must stay within is 45)"
fi
