#!/bin/sh
# Builds the Markdown writers' scaling program in build-bench/ and prints,
# for every dialect and hostile shape, milliseconds and peak resident KiB at
# 1x, 10x and 100x the shape's unit ("budget" marks a write that stopped at
# the output budget).  Arguments: dialects to run (default all seven and commonmark).
set -e
root=$(cd "$(dirname "$0")/../.." && pwd)
build="$root/build-bench"
sh "$root/bench/build.sh" "$build" markdown_writers_scaling
prog="$build/bench/markdown_writers_scaling"
dialects="${*:-markdown gfm commonmark_x markdown_strict markdown_github markdown_phpextra markdown_mmd commonmark}"
printf '%-18s %-10s %18s %18s %18s\n' dialect shape "1x ms/KiB" "10x ms/KiB" "100x ms/KiB"
for d in $dialects; do
  for shape in ${SHAPES:-quotes lists divs specials backticks notes longword rows wide gridcells}; do
    line=$(printf '%-18s %-10s' "$d" "$shape")
    for scale in 1 10 100; do
      set -- $("$prog" "$d" "$shape" "$scale")
      cell="$1/$2"
      [ "$3" = budget ] && cell="$cell*"
      line="$line $(printf '%18s' "$cell")"
    done
    echo "$line"
  done
done
