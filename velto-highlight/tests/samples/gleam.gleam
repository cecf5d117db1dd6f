import gleam/io
/// Says hello.
@deprecated("old")
pub fn main() -> Nil {
  let n = 0x1F + 2
  io.println("hi\n") |> case True { _ -> todo }
}
// plain
