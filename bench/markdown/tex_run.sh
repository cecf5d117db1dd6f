#!/bin/sh
# Builds the readers in release mode in build-bench/ and runs the scaling
# benchmark of raw TeX, backslash math and short scripts in running text.
# The optional argument is the 1x count.
set -e
root=$(cd "$(dirname "$0")/../.." && pwd)
build="$root/build-bench"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELTO_TESTS=OFF >/dev/null
ninja -C "$build" -j3 velto_readers >/dev/null
g++ -std=c++23 -O2 -I"$root" "$root/bench/markdown/tex_scaling.cpp" \
  "$build/velto-readers/libvelto_readers.a" "$build/velto-ast/libvelto_codec.a" \
  "$build/velto-core/libvelto_core.a" "$build/velto-highlight/libvelto_highlight.a" \
  "$build/velto-ast/libvelto_ast.a" -lboost_context -ldeflate -lpcre2-8 -lpthread \
  -o "$build/markdown_tex_scaling"
"$build/markdown_tex_scaling" "$@"
