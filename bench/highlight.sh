#!/bin/sh
# Highlighting benchmark: sample programs repeated to 0.25 and 1 MB,
# highlighted with the definition files of the source tree.
#   sh bench/highlight.sh [runs] [all]   (best of `runs`, default 3; "all": every
#   definition with a sample, else ten of them)
set -e
cd "$(dirname "$0")/.."
runs="${1:-3}"
sh bench/build.sh build-bench highlight_bench
build-bench/bench/highlight_bench "$runs" ${2:-}
