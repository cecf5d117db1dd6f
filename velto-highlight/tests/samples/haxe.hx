package demo;
import haxe.ds.Map;
/** Greets. @param name who */
@:keep class Main {
  static function main():Void {
    var n:Int = 0x1F;
    #if debug
    trace('value $n and ${n + 1}\n');
    #end
    if (~/ab+/i.match("abb")) return;
  }
}
