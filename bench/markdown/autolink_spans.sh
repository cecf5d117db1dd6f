#!/bin/sh
# Builds the readers in release mode in build-bench/ and times bare-URI
# autolinking and native spans.  The optional argument is the 1x count.
BENCH=autolink_spans exec sh "$(dirname "$0")/inline_run.sh" "$@"
