#!/bin/sh
# Builds the native reader and writer in release mode in build-bench/ (or
# the tree given) and runs their scaling benchmark.
set -e
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build-bench}
sh "$root/bench/build.sh" "$build" native_bench
"$build/bench/native_bench"
