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
# fails.  CXX picks the compiler; clang 14 cannot compile the standard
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
ninja -C "$build" -j"${FUZZ_JOBS:-3}" velto_fuzz

targets="$*"
if [ -z "$targets" ]; then
  for src in "$root"/fuzz/*.cpp; do targets="$targets $(basename "$src" .cpp)"; done
fi

failed=""
for t in $targets; do
  corpus="$build/corpus/$t"
  artifacts="$build/artifacts/$t"
  mkdir -p "$corpus" "$artifacts"
  dict=""
  [ -f "$root/fuzz/$t.dict" ] && dict="-dict=$root/fuzz/$t.dict"
  echo "== $t: ${seconds}s"
  # shellcheck disable=SC2086
  if ! "$build/fuzz/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$artifacts/" $dict \
      "$corpus" "$root/fuzz/corpus/$t" >"$build/$t.log" 2>&1; then
    failed="$failed $t"
    tail -n 40 "$build/$t.log"
  else
    grep -E "^stat::number_of_executed_units|^stat::peak_rss_mb" "$build/$t.log" || true
  fi
done

if [ -n "$failed" ]; then
  echo "fuzz/run.sh: failed:$failed (inputs in $build/artifacts/)" >&2
  exit 1
fi
