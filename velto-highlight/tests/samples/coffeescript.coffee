# Greets people. TODO: plurals
square = (x) -> x * x
class Greeter extends Base
  greet: (name) ->
    if name? then console.log "Hello #{name}\n" else null
  count = 0x1F + 2.5
###
Block
###
