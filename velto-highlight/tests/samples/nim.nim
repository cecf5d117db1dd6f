import std/strutils
## Adds numbers.
#[ TODO: more #[ nested ]# here ]#
proc plus*(a, b: int): int {.inline.} =
  result = a + b  # sum
let x = 0xFF'u8
var s = r"C:\path" & "tab\t" & $2.5
if x > 3'i32: echo plus(1, 'c'.ord)
