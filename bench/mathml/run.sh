#!/bin/sh
# The MathML reader's benchmarks, built with optimisation in build-bench/:
# scaling on hostile inputs, then the corpus throughput beside PyPI's
# mathml-to-latex (PYTHON must have it installed).
set -eu
root="$(cd "$(dirname "$0")/../.." && pwd)"
sh "$root/bench/build.sh" "$root/build-bench" mathml_scaling mathml_throughput
"$root/build-bench/bench/mathml_scaling"
scratch=$(mktemp)
trap 'rm -f "$scratch"' EXIT
"$root/build-bench/bench/mathml_throughput" "$root/velto-writers/tests/math/data/corpus.txt" "$scratch"
"${PYTHON:-python3}" "$root/bench/mathml/throughput_mathml_to_latex.py" "$scratch"
