#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What each set of post-office programs weighs and what one start of each
# costs: for every store's folder of the build (BUILD, build-bench/), the
# bytes its programs take on the disk (a file reached by several names
# counted once), then for each program the mean time of RUNS starts
# (`PROGRAM --version`, 2000 unless RUNS says otherwise), beside the
# spawn floor of /bin/true. IMPORT starts twice for every warning (the
# interpreter, then IMPORT), so its start is the figure that counts.
#
#   bench/programs_bench.sh
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$top/build-bench}
runs=${RUNS:-2000}
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVEL_BENCH=ON \
  -DKORVEL_TESTS=OFF >/dev/null
cmake --build "$build" -j 8 >/dev/null
measure=$build/korvel-measure
strip=$(mktemp -d)
trap 'rm -rf "$strip"' EXIT

floor=$("$measure" --floor "$runs" /bin/true | sed 's/floor_ms=//')
echo "spawn floor: $floor ms to start /bin/true and wait ($runs runs)"
for room in postoffice maildir doveadm; do
  [ -d "$build/$room" ] || continue
  # Stripped as the package installs them, each file once however many
  # names it has.
  bytes=0
  for file in $(find "$build/$room" -type f -printf '%i %p\n' | sort -u -k1,1 | cut -d' ' -f2); do
    strip -o "$strip/one" "$file" 2>/dev/null || cp "$file" "$strip/one"
    bytes=$((bytes + $(stat -c %s "$strip/one")))
  done
  echo "$room: $(find "$build/$room" -maxdepth 1 \( -type f -o -type l \) | wc -l) programs, $bytes bytes stripped"
  for program in "$build/$room"/*; do
    ms=$("$measure" --floor "$runs" "$program" --version | sed 's/floor_ms=//')
    printf '  %-24s start %6.3f ms  over the floor %6.3f ms\n' "$(basename "$program")" "$ms" \
      "$(echo "$ms - $floor" | bc -l)"
  done
done
