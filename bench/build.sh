#!/bin/sh
# Configures an optimised build tree with the benchmark programs and builds
# the ones named; they land in BUILD_DIR/bench/.
#   sh bench/build.sh BUILD_DIR PROGRAM...
# Quiet when all goes well; on a failure the build's own output is shown.
# JOBS compiles run side by side (default: one per processor, as many as the
# memory available holds).
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
build=$1
shift
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELTO_BENCH=ON >"$log" 2>&1 ||
   ! ninja -C "$build" -j"${JOBS:-$(sh "$root/scripts/jobs.sh" 1000)}" "$@" >"$log" 2>&1; then
  cat "$log" >&2
  exit 1
fi
