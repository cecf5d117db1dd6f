// SPDX-License-Identifier: BSD-3-Clause
// kate: indent-width 2;
/* TODO: nested /* inner */ still comment */ var y;
import 'dart:math';
/// A point. See [Point].
@immutable
class Point {
  final int x = 0x10;
  String describe() => 'x is $x and ${x + 1.5}\n';
  // plain comment
}
