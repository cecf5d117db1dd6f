#!/bin/sh
# Highlighting benchmark: sample programs repeated to 0.25 and 1 MB,
# highlighted with the definition files of the source tree.
#   sh bench/highlight.sh [runs] [all]   (best of `runs`, default 3; "all": every
#   definition with a sample, else ten of them)
set -e
cd "$(dirname "$0")/.."
runs="${1:-3}"
build=build-bench
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
ninja -C "$build" -j3 velto_highlight >/dev/null
libs="$build/velto-highlight/libvelto_highlight.a $build/velto-ast/libvelto_ast.a"
g++ -std=c++23 -O2 -I. -DVELTO_SOURCE_DIR="\"$(pwd)\"" bench/highlight_bench.cpp $libs \
  $(pkg-config --libs libpcre2-8 libdeflate) -o "$work/highlight_bench"
"$work/highlight_bench" "$runs" ${2:-}
