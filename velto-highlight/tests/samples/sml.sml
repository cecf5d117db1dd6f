structure Shapes = struct
  (* TODO: more shapes (* nested *) *)
  datatype shape = Circle of real | Square of real
  fun area (Circle r) = 3.14 * r * r
    | area (Square s) = s * s
  val n = ~42 + 0x1F
  fun show (x : 'a list) = case x of [] => "empty\n" | _ => String.concat ["a", str #"b"]
end
open Shapes
