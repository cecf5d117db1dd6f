#!/bin/sh
# Builds the template benchmark against the libraries of a build tree
# (default build-dev, configured with -DCMAKE_BUILD_TYPE=Release for figures
# worth quoting) and runs it.
set -e
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build-dev}
ninja -C "$build" velto_core velto_ast >/dev/null
out=$(mktemp -d)
g++ -std=c++23 -O2 -I"$root" "$root/bench/template/render_bench.cpp" \
  "$build/velto-core/libvelto_core.a" \
  "$build/velto-ast/libvelto_ast.a" -o "$out/render_bench"
"$out/render_bench"
rm -rf "$out"
