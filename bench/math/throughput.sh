#!/bin/sh
# The MathML throughput of to_mathml beside PyPI's latex2mathml on the same
# formulas (the test corpus, repeated to 100,000).  PYTHON must have
# latex2mathml installed.
set -eu
root="$(cd "$(dirname "$0")/../.." && pwd)"
corpus="$root/velto-writers/tests/math/data/corpus.txt"
sh "$root/bench/build.sh" "$root/build-bench" math_throughput
"$root/build-bench/bench/math_throughput" "$corpus"
"${PYTHON:-python3}" "$root/bench/math/throughput_latex2mathml.py" "$corpus"
