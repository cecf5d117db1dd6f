#!/bin/sh
# Builds and runs the XML and YAML benchmarks with optimisation (in
# build-bench/), from the repository root.
set -e
cd "$(dirname "$0")/.."
sh bench/build.sh build-bench xml_yaml_bench
build-bench/bench/xml_yaml_bench
