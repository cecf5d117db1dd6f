#!/bin/sh
# Builds the layout benchmark against an optimised build of the libraries
# and runs it.  Usage: bench/layout.sh [build-dir]
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
ninja -C "$build" -j3 velto_writers >/dev/null
g++ -std=c++23 -O2 -I"$root" "$root/bench/layout_bench.cpp" \
  "$build/velto-writers/libvelto_writers.a" "$build/velto-core/libvelto_core.a" \
  "$build/velto-ast/libvelto_ast.a" -o "$build/layout_bench"
"$build/layout_bench"
