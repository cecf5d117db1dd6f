#!/bin/sh
# ZIP benchmark: writes and reads back a 50 MB archive of mixed text parts
# with the library and with Python's zipfile, in the same run.
#   sh bench/zip.sh [runs]      (best of `runs`, default 3)
set -e
cd "$(dirname "$0")/.."
runs="${1:-3}"
build=build-bench
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
ninja -C "$build" -j3 velto_core >/dev/null
libs="$build/velto-core/libvelto_core.a"
for lib in "$build/velto-highlight/libvelto_highlight.a" "$build/velto-ast/libvelto_ast.a"; do
  [ -f "$lib" ] && libs="$libs $lib"
done
g++ -std=c++23 -O2 -I. bench/zip_bench.cpp $libs $(pkg-config --libs libdeflate) -pthread -o "$work/zip_bench"

python3 bench/zip_corpus.py "$work"
"$work/zip_bench" "$work" "$runs"
python3 bench/zip_python.py "$work" "$runs"
