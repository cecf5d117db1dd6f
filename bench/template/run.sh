#!/bin/sh
# Builds the template benchmark in an optimised build tree and runs it.
#   sh bench/template/run.sh [BUILD_DIR]   (default build-bench/)
set -e
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build-bench}
sh "$root/bench/build.sh" "$build" render_bench
"$build/bench/render_bench"
