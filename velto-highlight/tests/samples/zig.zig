//! A small module.
const std = @import("std");
/// Squares a value.
pub fn square(x: u32) u32 {
    return x * x; // TODO: overflow
}
pub fn main() !void {
    const text =
        \\raw "line"
    ;
    var n: i48 = 0xFF + 2.5e3;
    if (n > 3) std.debug.print("{d} and {s}!\n", .{ @as(u8, 'a'), text }) else unreachable;
}
