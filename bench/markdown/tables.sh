#!/bin/sh
# Builds the readers in release mode in build-bench/ and times large tables.
BENCH=tables exec sh "$(dirname "$0")/inline_run.sh"
