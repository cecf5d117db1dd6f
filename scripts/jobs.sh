#!/bin/sh
# Prints how many compile jobs this machine can run side by side when each
# may take MB_PER_JOB megabytes: one per processor this process may use, but
# no more than the memory available now holds, and at least one.
#
#     sh scripts/jobs.sh MB_PER_JOB
set -eu
per_job_mb="$1"
cpus=$(nproc 2>/dev/null || echo 1)
avail_kb=$(awk '/^MemAvailable:/ { print $2 }' /proc/meminfo 2>/dev/null || true)
jobs=$cpus
if [ -n "$avail_kb" ]; then
  by_memory=$((avail_kb / 1024 / per_job_mb))
  [ "$by_memory" -lt "$jobs" ] && jobs=$by_memory
fi
[ "$jobs" -lt 1 ] && jobs=1
echo "$jobs"
