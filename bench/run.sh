#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What a check run costs as the post office grows. Builds korvel, the
# stand-ins and the benchmarks into BUILD (build-bench/), then for each size
# (1,000, 10,000 and 100,000 mailboxes unless SIZES says otherwise) makes a
# synthetic post office and runs, through the bundled interpreter and the
# stand-ins, `korvel /ALL /M /T`, `korvel /ALL /M /T /ADMIN` and, for the
# sizes up to FULL_UP_TO (10,000), a full run in which every user is
# warned. Each prints wall time, korvel's own CPU, its children's CPU, the
# processes the run started (counted in a PID namespace of its own; without
# root, by the system's fork counter, which other work adds to), korvel's
# peak memory, its own CPU per listing row, and the wall time over the
# spawn floor of its children (two program starts each). The same run
# again with a record (KORVEL_RECORD), to set its cost beside it, and
# korvel-report's page of that record: its time, peak memory and size.
# Then the micro-benchmarks.
#
#   bench/run.sh
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$top/build-bench}
sizes=${SIZES:-1000 10000 100000}
full_up_to=${FULL_UP_TO:-10000}
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVEL_BENCH=ON \
  -DKORVEL_TESTS=OFF >/dev/null
cmake --build "$build" -j 8 >/dev/null
measure=$build/korvel-measure
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Each child of a run is the interpreter, which then becomes the program it
# runs: two program starts in one process. The floor is the same, env
# becoming /bin/true.
floor_ms=$("$measure" --floor 2000 /usr/bin/env /bin/true | sed 's/floor_ms=//')
echo "cores: $(nproc); spawn floor: $floor_ms ms to start env, which becomes /bin/true, and wait"

one_run() {  # POST_OFFICE LABEL SWITCHES...
  local office=$1 label=$2
  shift 2
  rm -rf "$scratch/run"
  cp -r "$office" "$scratch/run"
  local result
  result=$(cd "$scratch/run" && "$measure" env -i HOME="$scratch" ${RECORD:+KORVEL_RECORD=$RECORD} \
    PATH="$build/postoffice:/usr/bin:/bin" "$build/korvel" "$@")
  local rows
  rows=$(cat "$scratch/run/MESSAGE.TMP" "$scratch/run/MSGLOG.TMP" "$scratch/run/TRASHLOG.TMP" |
    wc -l)
  echo "$result" | awk -v label="$label" -v rows="$rows" -v floor="$floor_ms" '{
    for (i = 1; i <= NF; i++) { split($i, kv, "="); f[kv[1]] = kv[2] }
    printf "%-28s wall %7.2f s  own CPU %6.2f s  children CPU %7.2f s  children %6d  peak %6d KB  own CPU/row %5.2f us  wall/floor %4.2f\n",
      label, f["wall_s"], f["own_cpu_s"], f["children_cpu_s"], f["children"], f["peak_kb"],
      1e6 * f["own_cpu_s"] / rows, (f["children"] > 0 ? f["wall_s"] / (f["children"] * floor / 1000) : 0)
  }'
}

for n in $sizes; do
  python3 "$top/bench/make_post_office.py" "$n" "$scratch/office-$n"
  one_run "$scratch/office-$n" "$n /ALL /M /T" /ALL /M /T
  one_run "$scratch/office-$n" "$n /ALL /M /T /ADMIN" /ALL /M /T /ADMIN
  RECORD=$scratch/record-$n.json one_run "$scratch/office-$n" "$n /ALL /M /T, record" /ALL /M /T
  result=$(cd "$scratch" && "$measure" "$build/korvel-report" "$scratch/record-$n.json")
  echo "$result" | awk -v label="$n korvel-report" -v record="$(stat -c %s "$scratch/record-$n.json")" \
    -v page="$(stat -c %s "$scratch/measure.out")" '{
    for (i = 1; i <= NF; i++) { split($i, kv, "="); f[kv[1]] = kv[2] }
    printf "%-28s wall %7.2f s  CPU %6.2f s  peak %6d KB  record %9d B  page %7d B\n",
      label, f["wall_s"], f["own_cpu_s"], f["peak_kb"], record, page
  }'
  if ((n <= full_up_to)); then
    python3 "$top/bench/make_post_office.py" "$n" "$scratch/full-$n" --all-warned
    one_run "$scratch/full-$n" "$n full (all warned)" /ALL /M /T
  fi
done

# The Maildir CHKSTAT alone over generated stores (MAILDIR_SIZES, unless
# set the sizes above): each request's wall time, CPU, peak memory and
# time per mailbox, the store in the page cache.
if [ -x "$build/maildir/CHKSTAT.EXE" ]; then
  for n in ${MAILDIR_SIZES:-$sizes}; do
    store=$scratch/maildir-$n
    python3 "$top/bench/make_maildir_store.py" "$n" "$store" "$build/maildir/korvel-maildir-secret"
    # Written back and walked once before the figures: what is measured is
    # the walk, not the writing of a store just made.
    sync
    "$build/maildir/CHKSTAT.EXE" BENCH.EXAMPLE BENCH "$store" MESSAGES/ALL >/dev/null
    for request in MESSAGES/ALL MESSAGES/MSGLOG/DAYS/30 MESSAGES/TRASHFOLD/DAYS/30; do
      result=$(cd "$scratch" && "$measure" "$build/maildir/CHKSTAT.EXE" BENCH.EXAMPLE BENCH \
        "$store" "$request")
      listed=$(grep -c "^Bench User" "$scratch/measure.out" || true)
      [ "$listed" -eq "$n" ] || { echo "CHKSTAT listed $listed of $n mailboxes" >&2; exit 1; }
      echo "$result" | awk -v label="Maildir CHKSTAT $n $request" -v n="$n" '{
        for (i = 1; i <= NF; i++) { split($i, kv, "="); f[kv[1]] = kv[2] }
        printf "%-48s wall %7.2f s  CPU %6.2f s  peak %6d KB  wall/mailbox %6.2f us\n",
          label, f["wall_s"], f["own_cpu_s"], f["peak_kb"], 1e6 * f["wall_s"] / n
      }'
    done
    rm -rf "$store"
  done
fi

(cd "$scratch" && "$build/micro_bench" --benchmark_min_time=0.5)
