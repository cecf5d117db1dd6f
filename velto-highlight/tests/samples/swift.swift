import Foundation
/// Squares a value.
/// - Returns: the square
@inlinable
func square(_ x: Int) -> Int { return x * x }
/* TODO: outer /* inner */ tail */
struct Point { var x = 0x1F, y = 2.5 }
let name = "P \(square(3)) done\n"
let raw = #"no \(interp) here"#
#if DEBUG
if let p = Optional(Point()) { print(p, true) }
#endif
