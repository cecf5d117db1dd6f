#!/bin/sh
# Builds the math engine in release mode in build-bench/ and runs its scaling
# benchmark: every converter, or `run.sh NAME` for those whose name starts so
# (`run.sh to_omml`).
set -eu
root="$(cd "$(dirname "$0")/../.." && pwd)"
cmake -S "$root" -B "$root/build-bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELTO_BENCH=ON >/dev/null
ninja -C "$root/build-bench" -j"${JOBS:-4}" math_scaling
"$root/build-bench/bench/math_scaling" "$@"
