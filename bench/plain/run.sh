#!/bin/sh
# Builds the plain-text writer in release mode in build-bench/ (or the tree
# given) and runs its scaling benchmark.
set -e
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build-bench}
sh "$root/bench/build.sh" "$build" plain_bench
"$build/bench/plain_bench"
