#!/bin/sh
# Builds the math engine in release mode in build-bench/ and runs its scaling
# benchmark.
set -eu
root="$(cd "$(dirname "$0")/../.." && pwd)"
cmake -S "$root" -B "$root/build-bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELTO_BENCH=ON >/dev/null
ninja -C "$root/build-bench" -j"${JOBS:-4}" math_scaling >/dev/null
"$root/build-bench/bench/math_scaling"
