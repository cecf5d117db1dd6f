#!/bin/sh
# Builds the Typst reader in release mode in build-bench/ and runs its
# scaling benchmark.  The optional argument is the 1x count.
set -e
root=$(cd "$(dirname "$0")/../.." && pwd)
sh "$root/bench/build.sh" "$root/build-bench" typst_scaling
exec "$root/build-bench/bench/typst_scaling" "$@"
