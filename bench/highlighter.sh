#!/bin/sh
# Builds the highlighter with optimisation (in build-bench/) and runs its
# benchmark, from the repository root.
set -e
cd "$(dirname "$0")/.."
sh bench/build.sh build-bench highlighter_bench
build-bench/bench/highlighter_bench
