#!/bin/sh
# Builds the readers in release mode in build-bench/ and runs the scaling
# benchmark of the Markdown reader.
BENCH=reader_scaling exec sh "$(dirname "$0")/inline_run.sh"
