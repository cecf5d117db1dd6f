#!/bin/sh
# Builds and runs the benchmarks with optimisation, from the repository root.
set -e
cd "$(dirname "$0")/.."
g++ -std=c++23 -O2 -I. bench/xml_yaml.cpp velto-readers/src/xml/*.cpp velto-readers/src/xml_entities.cpp \
  velto-readers/src/yaml/*.cpp velto-core/src/container/xml/*.cpp -o /tmp/velto_bench_xml_yaml
/tmp/velto_bench_xml_yaml
