#!/bin/sh
# Builds the highlighter with optimisation and runs its benchmark, from the
# repository root.
set -e
cd "$(dirname "$0")/.."
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
ninja -C build-bench -j3 velto_highlight >/dev/null
g++ -std=c++23 -O2 -I. bench/highlight.cpp build-bench/velto-highlight/libvelto_highlight.a \
  build-bench/velto-ast/libvelto_ast.a -lpcre2-8 -ldeflate -o /tmp/velto_bench_highlight
/tmp/velto_bench_highlight
