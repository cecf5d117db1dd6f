#!/bin/sh
# ZIP benchmark: writes and reads back a 50 MB archive of mixed text parts
# with the library and with Python's zipfile, in the same run.
#   sh bench/zip.sh [runs]      (best of `runs`, default 3)
set -e
cd "$(dirname "$0")/.."
runs="${1:-3}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

sh bench/build.sh build-bench zip_bench
python3 bench/zip_corpus.py "$work"
build-bench/bench/zip_bench "$work" "$runs"
python3 bench/zip_python.py "$work" "$runs"
