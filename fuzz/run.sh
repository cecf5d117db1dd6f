#!/bin/sh
# Builds every fuzz target in build-fuzz/ (clang, AddressSanitizer,
# UndefinedBehaviorSanitizer) and runs each for a fixed time:
#
#     sh fuzz/run.sh [seconds-per-target] [target...]
#
# Each target starts from its seeds in fuzz/corpus/<target>/ and keeps what it
# finds in build-fuzz/corpus/<target>/, so the committed seeds stay
# hand-written and later runs continue where earlier ones stopped.  A crash,
# a sanitizer report, a leak or one input running over 10 seconds stops the
# target; its input is left in build-fuzz/artifacts/<target>/ and the script
# fails.  FUZZ_SEED fixes the mutation sequence (CI gives one, so a short run
# tries the same inputs every time and a red run is reproducible); unset, each
# run draws its own and explores further.  CXX picks the compiler; clang 14 cannot compile the standard
# library's std::expected, clang 19 is the one tried first and tested.
set -eu
seconds="${1:-60}"
[ $# -gt 0 ] && shift
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-fuzz"

if [ -z "${CXX:-}" ]; then
  for c in clang++-19 clang++-18 clang++-17 clang++-16 clang++; do
    if command -v "$c" >/dev/null 2>&1; then CXX="$c"; break; fi
  done
fi
[ -n "${CXX:-}" ] || { echo "fuzz/run.sh: no clang++ found" >&2; exit 2; }

# Symbolized stack traces in the reports.
for s in /usr/lib/llvm-*/bin/llvm-symbolizer; do
  [ -x "$s" ] && ASAN_SYMBOLIZER_PATH="$s"
done
export ASAN_SYMBOLIZER_PATH="${ASAN_SYMBOLIZER_PATH:-}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"

# Line tables are all the symbolizer needs for its stack traces; full debug
# information and -O2 only lengthen the build.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER="$CXX" \
  -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O1 -gline-tables-only -DNDEBUG" \
  -DVELTO_FUZZ=ON -DVELTO_TESTS=OFF >/dev/null
# FUZZ_JOBS compiles side by side: by default one per processor, as many as
# the memory available holds at 1.5 GB for each sanitized compile.
started=$(date +%s)
ninja -C "$build" -j"${FUZZ_JOBS:-$(sh "$root/scripts/jobs.sh" 1500)}" velto_fuzz
echo "fuzz/run.sh: built in $(($(date +%s) - started)) s"

targets="$*"
if [ -z "$targets" ]; then
  for src in "$root"/fuzz/*.cpp; do targets="$targets $(basename "$src" .cpp)"; done
fi

# One target's run; its outcome is left in $build/<target>.status.
run_target() {
  t="$1"
  corpus="$build/corpus/$t"
  artifacts="$build/artifacts/$t"
  mkdir -p "$corpus" "$artifacts"
  dict=""
  seed=""
  [ -n "${FUZZ_SEED:-}" ] && seed="-seed=$FUZZ_SEED"
  [ -f "$root/fuzz/$t.dict" ] && dict="-dict=$root/fuzz/$t.dict"
  # shellcheck disable=SC2086
  if "$build/fuzz/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$artifacts/" $dict $seed \
      "$corpus" "$root/fuzz/corpus/$t" >"$build/$t.log" 2>&1; then
    echo ok >"$build/$t.status"
  else
    echo failed >"$build/$t.status"
  fi
}

# Targets run FUZZ_PARALLEL at a time (default: one per processor), each on
# a processor of its own, so the fixed time per target is kept whatever the
# number of processors.
parallel="${FUZZ_PARALLEL:-$(nproc 2>/dev/null || echo 1)}"
started=$(date +%s)
failed=""
batch=""
count=0
flush() {
  wait
  for b in $batch; do
    echo "== $b: ${seconds}s"
    if [ "$(cat "$build/$b.status")" = ok ]; then
      grep -E "^stat::number_of_executed_units|^stat::peak_rss_mb" "$build/$b.log" || true
    else
      failed="$failed $b"
      tail -n 40 "$build/$b.log"
    fi
  done
  batch=""
  count=0
}
for t in $targets; do
  run_target "$t" &
  batch="$batch $t"
  count=$((count + 1))
  [ "$count" -ge "$parallel" ] && flush
done
flush

echo "fuzz/run.sh: ran in $(($(date +%s) - started)) s"
if [ -n "$failed" ]; then
  echo "fuzz/run.sh: failed:$failed (inputs in $build/artifacts/)" >&2
  exit 1
fi
