#!/usr/bin/env tclsh
package require Tk
# TODO: layout
proc greet {name} {
    # inner comment
    set msg "Hello, $name!\n"; # build it
    return [string toupper $msg]
}
set count 0x1F; incr count
button .b -text [greet world] -command {puts $count}
if {$count > 2.5} { puts "big #not-a-comment" }
