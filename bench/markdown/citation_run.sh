#!/bin/sh
# Builds the readers in release mode in build-bench/ and runs the citation
# scaling benchmark.  The optional argument is the 1x count.
BENCH=citation_scaling exec sh "$(dirname "$0")/inline_run.sh" "$@"
