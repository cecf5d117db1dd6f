#!/bin/sh
# Builds the readers in release mode in build-bench/ and runs the scaling
# benchmark of the inline parser (or the one BENCH named, without ".cpp").
# The optional arguments are the 1x counts: of the first table, and (for
# inline_scaling) of the per-dialect table of link targets and attributes.
set -e
bench="${BENCH:-inline_scaling}"
root=$(cd "$(dirname "$0")/../.." && pwd)
build="$root/build-bench"
sh "$root/bench/build.sh" "$build" "markdown_$bench"
"$build/bench/markdown_$bench" "$@"
