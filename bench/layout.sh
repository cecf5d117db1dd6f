#!/bin/sh
# Builds the layout benchmark in an optimised build tree and runs it.
#   sh bench/layout.sh [build-dir]   (default build-bench/)
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
sh "$root/bench/build.sh" "$build" layout_bench
"$build/bench/layout_bench"
