use v6.d;
# TODO: more
#`( embedded (nested) comment )
=begin pod
Docs here.
=end pod
my Int $count = 0x1F;
sub greet(Str $name) { say "Hello, $name! {$count + 1} and\n" }
my @list = <a b c>;
for @list -> $x { put 'raw $x' ~ q{lit} if $x eq 'b' }
BEGIN { note 2.5 }
