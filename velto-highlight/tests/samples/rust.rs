//! Crate docs.
use std::collections::HashMap;
/* TODO: outer /* inner */ tail */
/// Adds `a` to b.
#[derive(Debug, Clone)]
pub struct Point<'a> { name: &'a str, x: f64 }
fn main() {
    let raw = r#"a "quoted" \n"#;
    let c = 'x';
    let n = 0xFFu8 + 1_000i32 as u8;
    println!("{} and {name:>4}\n", 2.5, name = raw);
    if let Some(v) = map.get(&c) { return; } // end
}
