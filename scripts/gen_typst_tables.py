#!/usr/bin/env python3
"""Writes the two tables of the Typst reader: the math symbol table and the
emoji table.

usage: gen_typst_tables.py [REPO_ROOT]

The names, the order, the operator flags and the TeX of the symbol rows are
this script's own lists below; the glyphs come from the symbol and emoji sets
that scripts/gen_typst_symbols.py generated from the pinned Typst release
(velto-ast/src/typst/symbols.inc and emoji.inc).  A name is resolved the way
Typst resolves it: among the variants of its family whose modifiers include
all the given ones, the one with the fewest modifiers, first in the set's
listing order.  A trailing variation selector is dropped.  The names that
release does not know take the glyphs of GLYPHS below.  Needs no compiler;
rerun it rather than edit its output:

  velto-readers/src/typst/math/tables.inc
"""
import pathlib
import re
import sys

# Glyphs chosen here rather than taken from the set: spacing names the set
# has no symbol for, and names the pinned release renamed or dropped (their
# glyph under the older name).
GLYPHS = {
    "dif": "d",
    "quad": "\u2001",
    "wide": "\u2001\u2001",
    "thin": "\u2009",
    "med": "\u205F",
    "thick": "\u2004",
    "plus.circle": "\u2295",
    "times.circle": "\u2297",
    "dot.circle": "\u2299",
    "sect": "\u2229",
    "sect.big": "\u22C2",
    "sect.sq": "\u2293",
    "diff": "\u2202",
    "planck.reduce": "\u210F",
    "franc": "\u20A3",
    "quote.angle.l": "\u2039",
    "quote.angle.r": "\u203A",
    "quote.angle.l.double": "\u00AB",
    "quote.angle.r.double": "\u00BB",
    "paren.double": "\u2985",
    "bracket.double": "\u27E6",
    "bracket.double.l": "\u27E6",
    "bracket.double.r": "\u27E7",
    "angle.l": "\u27E8",
    "angle.r": "\u27E9",
    "angle.l.double": "\u300A",
    "angle.r.double": "\u300B",
}

# Rows whose glyph is fixed; the set must agree where it knows the name.
KNOWN = {
    "alpha": "\u03B1", "epsilon.alt": "\u03F5", "Alpha": "\u0391", "eq": "=",
    "eq.not": "\u2260", "minus": "\u2212", "lt.eq": "\u2264", "arrow.r": "\u2192",
    "arrow.l.r.double": "\u21D4", "ast": "\u2217", "bullet": "\u2022",
    "triangle.t": "\u25B3", "sum": "\u2211", "emptyset": "\u2205", "degree": "\u00B0",
    "dot.triple": "\u20DB", "dif": "d", "space": " ", "space.nobreak": "\u00A0",
    "thin": "\u2009", "quad": "\u2001", "wide": "\u2001\u2001", "percent": "%",
    "hyph.soft": "\u00AD",
}
KNOWN_EMOJI = {
    "airplane": "\u2708", "apple.red": "\U0001F34E", "checkmark": "\u2714",
    "face.joy": "\U0001F602", "heart": "\u2764", "rocket": "\U0001F680", "star": "\u2B50",
    "thumb.up": "\U0001F44D", "zzz": "\U0001F4A4",
}

NAMES = """
alpha beta gamma delta epsilon epsilon.alt zeta eta theta theta.alt iota kappa lambda mu nu xi
omicron pi pi.alt rho rho.alt sigma sigma.alt tau upsilon phi phi.alt chi psi omega Alpha Beta
Gamma Delta Epsilon Zeta Eta Theta Iota Kappa Lambda Mu Nu Xi Omicron Pi Rho Sigma Tau Upsilon
Phi Chi Psi Omega eq eq.not eq.def eq.quest lt.tri gt.tri lt lt.eq lt.double gt gt.eq gt.double
approx equiv prop tilde.equiv tilde.op in in.not in.rev subset subset.eq supset supset.eq
divides models tack.r tack.l perp parallel plus minus plus.minus minus.plus times div dot.op
ast.op star.op plus.circle times.circle dot.circle and or not union sect union.big sect.big
without compose wreath arrow arrows arrow.hook mapsto arrow.r arrow.l arrow.t arrow.b arrow.l.r
arrow.r.long arrow.l.long arrow.l.r.long arrow.r.double arrow.l.double arrow.l.r.double
arrow.r.bar arrow.r.hook arrow.l.hook sum product integral integral.double integral.triple
integral.cont forall exists exists.not top bot emptyset infinity infinity.bar oo nabla partial
diff dif therefore because dots.h dots.c dots.v dots.down prime degree angle aleph ell
planck.reduce dagger dagger.double section copyright checkmark crossmark complement quad wide
space thin med thick space.nobreak space.quad space.thin bullet dot dot.c dot.basic dot.double
dot.triple dot.square euro dollar pound yen cent franc won percent permille hash at slash
backslash dash.en dash.em dash.wave hyph hyph.nobreak hyph.point hyph.soft excl excl.double
quest quest.double interrobang comma semi colon colon.eq colon.double.eq quote.single
quote.double quote.l.single quote.l.double quote.r.single quote.r.double quote.angle.l
quote.angle.r quote.angle.l.double quote.angle.r.double paren.l paren.r paren.double paren.t
paren.b brace.l brace.r bracket.l bracket.r bracket.double bracket.double.l bracket.double.r
angle.l angle.r angle.l.double angle.r.double bar.v bar.v.double bar.h fence.l fence.r
prime.double prime.triple prime.rev tilde tilde.dot tilde.eq tilde.eq.not tilde.eq.rev
tilde.nequiv tilde.not tilde.rev tilde.triple circle.filled circle.stroked circle.small
circle.stroked.tiny circle.stroked.small circle.stroked.big circle.filled.tiny
circle.filled.small circle.filled.big square.stroked square.filled triangle.filled.t
triangle.stroked.r triangle.filled.r star ast star.filled star.stroked suit.club suit.diamond
suit.heart suit.spade flat natural sharp copyright.sound trademark dagger.triple arrow.tr
arrow.tl arrow.br arrow.bl arrow.r.tail arrow.l.tail arrow.r.twohead arrow.l.twohead
arrow.r.squiggly arrow.r.dashed arrow.r.stop arrow.b.double arrow.t.double arrow.r.not
arrow.l.not arrows.rr arrows.ll harpoon.rt harpoon.lb harpoons.rtlb lt.triple gt.triple lt.not
gt.not lt.eq.not gt.eq.not lt.eq.slant gt.eq.slant prec prec.eq succ succ.eq subset.not
supset.not subset.neq supset.neq in.not.rev nothing diameter laplace Re Im image angstrom numero
lozenge diamond diamond.stroked square ballot smash convolve join lt.dot gt.dot plus.dot
minus.dot times.div divides.not asymp approx.eq approx.not integral.surf integral.vol
integral.quad union.sq sect.sq union.plus union.dot union.minus xor forces forces.not
plus.square minus.square times.square plus.triangle angle.right angle.spheric angle.arc
triangle.t triangle.b triangle.l triangle.r
""".split()

OPERATORS = set("""
eq eq.not eq.def eq.quest lt.tri gt.tri lt lt.eq lt.double gt gt.eq gt.double approx equiv prop
tilde.equiv tilde.op in in.not in.rev subset subset.eq supset supset.eq divides models tack.r
tack.l perp parallel plus minus plus.minus minus.plus times div dot.op ast.op star.op
plus.circle times.circle dot.circle and or union sect without compose wreath arrow arrows
arrow.hook mapsto arrow.r arrow.l arrow.t arrow.b arrow.l.r arrow.r.long arrow.l.long
arrow.l.r.long arrow.r.double arrow.l.double arrow.l.r.double arrow.r.bar arrow.r.hook
arrow.l.hook bullet dot dot.c dot.square colon.eq colon.double.eq tilde tilde.dot tilde.eq
tilde.eq.not tilde.eq.rev tilde.nequiv tilde.not tilde.rev tilde.triple circle.stroked
circle.stroked.tiny circle.filled.small triangle.stroked.r triangle.filled.r star ast arrow.tr
arrow.tl arrow.br arrow.bl arrow.r.tail arrow.l.tail arrow.r.twohead arrow.l.twohead
arrow.r.squiggly arrow.r.stop arrow.b.double arrow.t.double arrow.r.not arrow.l.not arrows.rr
arrows.ll harpoon.rt harpoon.lb harpoons.rtlb lt.triple gt.triple lt.not gt.not lt.eq.not
gt.eq.not lt.eq.slant gt.eq.slant prec prec.eq succ succ.eq subset.not supset.not subset.neq
supset.neq in.not.rev image smash convolve lt.dot gt.dot plus.dot minus.dot times.div
divides.not asymp approx.eq approx.not union.sq sect.sq union.plus union.dot union.minus xor
forces forces.not plus.square minus.square times.square plus.triangle triangle.t triangle.b
triangle.l triangle.r
""".split())

# TeX: a backslash and the name.
TEX_NAME = set("""
alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu nu xi pi rho sigma tau
upsilon phi chi psi omega Gamma Delta Theta Lambda Xi Pi Sigma Upsilon Phi Psi Omega approx
equiv in subset supset models perp parallel times div mapsto sum forall exists top bot nabla
partial therefore because prime angle ell dagger copyright complement quad bullet backslash star
ast flat natural sharp prec succ Re Im lozenge square asymp
""".split())

# TeX: the glyph itself.
TEX_GLYPH = set("""
Alpha Beta Epsilon Zeta Eta Iota Kappa Mu Nu Omicron Rho Tau Chi eq eq.def eq.quest lt gt plus
infinity.bar dif aleph planck.reduce checkmark crossmark dot.basic dot.double euro yen cent
franc won permille at slash dash.en dash.em dash.wave hyph hyph.nobreak hyph.point hyph.soft
excl quest interrobang comma semi colon colon.eq quote.single quote.double quote.l.single
quote.r.single quote.angle.l quote.angle.r quote.angle.l.double quote.angle.r.double paren.l
paren.r paren.double paren.t paren.b bracket.double bracket.double.l bracket.double.r
angle.l.double angle.r.double bar.v bar.h fence.l fence.r tilde.dot tilde.eq.not tilde.nequiv
tilde.triple circle.filled circle.stroked circle.small circle.stroked.small circle.stroked.big
circle.filled.tiny circle.filled.big triangle.filled.t triangle.filled.r star.stroked
suit.diamond suit.heart copyright.sound trademark dagger.triple arrow.r.dashed arrow.r.stop
subset.not supset.not in.not.rev image angstrom numero ballot smash minus.dot approx.not
integral.surf integral.vol union.dot union.minus plus.triangle angle.right
""".split())

# TeX: plain texts.
TEX_PLAIN = {
    'omicron': 'o',
    'minus': '-',
    'degree': '^\\circ',
    'space.nobreak': '~',
    'excl.double': '!!',
    'quest.double': '??',
    'colon.double.eq': '::=',
    'quote.l.double': '``',
    'quote.r.double': '"',
    'prime.double': "''",
    'prime.triple': "'''",
}

# TeX: commands.
TEX_COMMAND = {
    'epsilon.alt': '\\varepsilon', 'theta.alt': '\\vartheta', 'pi.alt': '\\varpi',
    'rho.alt': '\\varrho', 'sigma.alt': '\\varsigma', 'phi.alt': '\\varphi', 'eq.not': '\\neq',
    'lt.tri': '\\vartriangleleft', 'gt.tri': '\\vartriangleright', 'lt.eq': '\\leq',
    'lt.double': '\\ll', 'gt.eq': '\\geq', 'gt.double': '\\gg', 'prop': '\\propto',
    'tilde.equiv': '\\cong', 'tilde.op': '\\sim', 'in.not': '\\notin', 'in.rev': '\\ni',
    'subset.eq': '\\subseteq', 'supset.eq': '\\supseteq', 'divides': '\\mid',
    'tack.r': '\\vdash', 'tack.l': '\\dashv', 'plus.minus': '\\pm', 'minus.plus': '\\mp',
    'dot.op': '\\cdot', 'ast.op': '\\ast', 'star.op': '\\star', 'plus.circle': '\\oplus',
    'times.circle': '\\otimes', 'dot.circle': '\\odot', 'and': '\\land', 'or': '\\vee',
    'not': '\\neg', 'union': '\\cup', 'sect': '\\cap', 'union.big': '\\bigcup',
    'sect.big': '\\bigcap', 'without': '\\setminus', 'compose': '\\circ', 'wreath': '\\wr',
    'arrow': '\\rightarrow', 'arrows': '\\rightrightarrows', 'arrow.hook': '\\hookrightarrow',
    'arrow.r': '\\rightarrow', 'arrow.l': '\\leftarrow', 'arrow.t': '\\uparrow',
    'arrow.b': '\\downarrow', 'arrow.l.r': '\\leftrightarrow',
    'arrow.r.long': '\\longrightarrow', 'arrow.l.long': '\\longleftarrow',
    'arrow.l.r.long': '\\longleftrightarrow', 'arrow.r.double': '\\Rightarrow',
    'arrow.l.double': '\\Leftarrow', 'arrow.l.r.double': '\\Leftrightarrow',
    'arrow.r.bar': '\\mapsto', 'arrow.r.hook': '\\hookrightarrow',
    'arrow.l.hook': '\\hookleftarrow', 'product': '\\prod', 'integral': '\\int',
    'integral.double': '\\iint', 'integral.triple': '\\iiint', 'integral.cont': '\\oint',
    'exists.not': '\\nexists', 'emptyset': '\\varnothing', 'infinity': '\\infty',
    'oo': '\\infty', 'diff': '\\partial', 'dots.h': '\\ldots', 'dots.c': '\\cdots',
    'dots.v': '\\vdots', 'dots.down': '\\ddots', 'dagger.double': '\\ddagger', 'section': '\\S',
    'wide': '\\quad\\quad', 'space': '\\ ', 'thin': '\\,', 'med': '\\:', 'thick': '\\;',
    'space.quad': '\\quad', 'space.thin': '\\,', 'dot': '\\cdot', 'dot.c': '\\cdot',
    'dot.triple': '\\dddot{}', 'dot.square': '\\boxdot', 'dollar': '\\$', 'pound': '\\pounds',
    'percent': '\\%', 'hash': '\\#', 'brace.l': '\\{', 'brace.r': '\\}',
    'bracket.l': '\\lbrack', 'bracket.r': '\\rbrack', 'angle.l': '\\langle',
    'angle.r': '\\rangle', 'bar.v.double': '\\|', 'prime.rev': '\\backprime', 'tilde': '\\sim',
    'tilde.eq': '\\simeq', 'tilde.eq.rev': '\\backsimeq', 'tilde.not': '\\nsim',
    'tilde.rev': '\\backsim', 'circle.stroked.tiny': '\\circ',
    'circle.filled.small': '\\bullet', 'square.stroked': '\\square',
    'square.filled': '\\blacksquare', 'triangle.stroked.r': '\\rhd', 'star.filled': '\\bigstar',
    'suit.club': '\\clubsuit', 'suit.spade': '\\spadesuit', 'arrow.tr': '\\nearrow',
    'arrow.tl': '\\nwarrow', 'arrow.br': '\\searrow', 'arrow.bl': '\\swarrow',
    'arrow.r.tail': '\\rightarrowtail', 'arrow.l.tail': '\\leftarrowtail',
    'arrow.r.twohead': '\\twoheadrightarrow', 'arrow.l.twohead': '\\twoheadleftarrow',
    'arrow.r.squiggly': '\\rightsquigarrow', 'arrow.b.double': '\\Downarrow',
    'arrow.t.double': '\\Uparrow', 'arrow.r.not': '\\nrightarrow',
    'arrow.l.not': '\\nleftarrow', 'arrows.rr': '\\rightrightarrows',
    'arrows.ll': '\\leftleftarrows', 'harpoon.rt': '\\rightharpoonup',
    'harpoon.lb': '\\leftharpoondown', 'harpoons.rtlb': '\\rightleftharpoons',
    'lt.triple': '\\lll', 'gt.triple': '\\ggg', 'lt.not': '\\nless', 'gt.not': '\\ngtr',
    'lt.eq.not': '\\nleq', 'gt.eq.not': '\\ngeq', 'lt.eq.slant': '\\leqslant',
    'gt.eq.slant': '\\geqslant', 'prec.eq': '\\preceq', 'succ.eq': '\\succeq',
    'subset.neq': '\\subsetneq', 'supset.neq': '\\supsetneq', 'nothing': '\\varnothing',
    'diameter': '\\varnothing', 'laplace': '\\mathrm{\\Delta}', 'diamond': '\\Diamond',
    'diamond.stroked': '\\Diamond', 'convolve': '\\ast', 'join': '\\Join',
    'lt.dot': '\\lessdot', 'gt.dot': '\\gtrdot', 'plus.dot': '\\dotplus',
    'times.div': '\\divideontimes', 'divides.not': '\\nmid', 'approx.eq': '\\approxeq',
    'integral.quad': '\\iiiint', 'union.sq': '\\sqcup', 'sect.sq': '\\sqcap',
    'union.plus': '\\uplus', 'xor': '\\oplus', 'forces': '\\Vdash', 'forces.not': '\\nVdash',
    'plus.square': '\\boxplus', 'minus.square': '\\boxminus', 'times.square': '\\boxtimes',
    'angle.spheric': '\\sphericalangle', 'angle.arc': '\\measuredangle',
    'triangle.t': '\\bigtriangleup', 'triangle.b': '\\bigtriangledown', 'triangle.l': '\\lhd',
    'triangle.r': '\\rhd',
}

EMOJI = """
airplane airplane.small alembic alien ambulance amphora anchor anger ant apple apple.green
apple.red arrow arrow.b arrow.back arrow.bl arrow.br arrow.end arrow.l arrow.on arrow.r
arrow.soon arrow.t arrow.tl arrow.top arrow.tr atom avocado axe baby baby.angel backpack bacon
badger badminton bagel balloon ballot banana banjo bank baseball basket basketball bat bathtub
battery beach bear beaver bed bed.person bee beer beetle beetle.lady bell bento bike bikini bird
bison blowfish boar boat boat.motor boat.sail boat.speed bomb bone book book.blue book.green
book.open book.orange book.red bookmark books boomerang bouquet bow bowl bowling boxing boy
brain bread brick bridge briefcase broccoli broom brush bubble bubble.l bubble.r bucket bug
burger burrito bus bus.front bus.small butter butterfly button cactus cake cake.moon calendar
camel camera camping can candle candy car car.front car.police card carrot cassette castle cat
cat.angry cat.cry cat.face cat.heart cat.joy cat.kiss cat.laugh cat.smile chain chains chair
champagne chart chart.down chart.up checkmark cheese chess chestnut chicken chicken.baby
chicken.male child chipmunk chocolate chopsticks church church.love cigarette circle
circle.black circle.blue circle.brown circle.green circle.orange circle.purple circle.red
circle.white circle.yellow circus city city.dusk city.night city.sunset clamp clip clipboard
clock clock.eight clock.five clock.four clock.nine clock.old clock.one clock.seven clock.six
clock.ten clock.three clock.twelve clock.two cloud cloud.rain cloud.snow cloud.sun coat
cockroach cocktail coconut coffee coffin coin comet compass computer confetti construction
controller cookie cooking copyright coral corn couch couple cow cow.face crab crayon cricket
crocodile croissant crossmark crown crutch crystal cucumber cup cup.straw cupcake curling curry
custard customs cyclone dash deer desert detective diamond diamond.blue diamond.orange
diamond.small diving dog dog.face dog.guide dollar dolphin donkey donut door dove dragon
dragon.face dress drop drum drum.big duck dumpling eagle ear egg elephant elevator elf email eye
eyes face face.angry face.anguish face.astonish face.blush face.clown face.cold face.cool
face.cowboy face.cry face.devil face.disguise face.dizzy face.down face.drool face.explode
face.fear face.flush face.frown face.grin face.halo face.happy face.heart face.hearts face.hug
face.joy face.kiss face.mask face.melt face.money face.monocle face.nerd face.neutral face.open
face.party face.plead face.red face.rofl face.sad face.salute face.shush face.sleep face.sleepy
face.smile face.smirk face.sneeze face.straight face.sweat face.tear face.think face.tired
face.tongue face.vomit face.weary face.wink face.wink.tongue face.woozy face.worry face.yawn
face.zip factory fairy falafel family fax feather fencing film fire firecracker fireworks fish
fishing fist fist.front fist.l fist.r fist.raised flag flag.black flag.red flag.white flamingo
flashlight flatbread fleur floppy flower flower.hibiscus flower.pink flower.rose flower.sun
flower.tulip flower.white flower.yellow flute fly fog folder folder.open fondue foot football
fountain fox free fries frog frog.face garlic gear gem genie ghost giraffe girl glass glasses
glasses.sun globe gloves goal goat goggles goose gorilla grapes guard guard.man guitar hammer
hammer.pick hamster hamster.face hand hand.b hand.call hand.l hand.love hand.ok hand.pinch
hand.r hand.raised hand.rock hand.t hand.wave hand.write handbag headphone heart heart.arrow
heart.beat heart.black heart.blue heart.box heart.broken heart.brown heart.green heart.grow
heart.orange heart.pink heart.purple heart.ribbon heart.spark heart.white heart.yellow hedgehog
helicopter helmet hippo hole honey hook horse horse.face hospital hotdog hotel hotel.love
hourglass house hundred hut ice icecream info jar jeans jigsaw joystick juice kaaba kangaroo key
key.old keyboard kiss kite kiwi knife knot koala label lacrosse ladder laptop leaf leaf.fall
leaf.four leaf.three leaf.wind leg lemon leopard letter letter.love lightbulb lightning lion
lipstick litter lizard llama lobster lock lock.open lollipop lotion luggage lungs mage magnet
mahjong mahjong.red mail mailbox mailbox.closed mailbox.empty mailbox.full mailbox.open mammoth
man man.old mango map.world mate meat meat.bone medal medal.first megaphone melon merperson
metro microbe microphone microscope mirror money monkey monkey.face moon moon.crescent moon.face
moon.full moon.new moon.one moon.three moon.two mosque mosquito motorcycle motorway mountain
mountain.snow mouse mouse.face mouth mushroom nazar necktie nest nest.empty new newspaper ninja
nose notebook notes o octopus office oil olive onion orangutan otter owl ox oyster package page
pager palette pancakes panda parachute parrot party peach peacock pear pen pencil penguin pepper
person person.angry person.old petri phone piano pick pie pig pig.face pill pin pin.round
pineapple pistol pizza plate plunger popcorn post postbox potato pretzel printer prohibited
purse rabbit rabbit.face raccoon radio radioactive railway rainbow ram rat razor receipt
recycling restroom rhino ribbon rice ring robot rock rocket rosette rugby ruler running sake
salad salt sandwich santa santa.man santa.woman satellite saw saxophone scarf school scissors
scooter scorpion screwdriver scroll seal seat seedling shark sheep shield ship shirt shirt.t
shopping shorts shower shrimp shrine sign skateboard skull skunk sled sloth snail snake
snowflake snowman snowman.snow soap softball sos soup spaghetti sparkle sparkler sparkles
speaker spider sponge spoon square.black square.blue square.red square.white squid stadium star
star.glow star.shoot stethoscope strawberry sun sun.cloud sun.face sunrise superhero
supervillain sushi swan symbols synagogue syringe taco takeout tanabata tangerine taxi
taxi.front teacup teddy telescope temple ten tennis tent thermometer thread thumb thumb.down
thumb.up ticket tiger tiger.face toilet tomato tongue toolbox tooth toothbrush tornado trackball
tractor train train.light train.metro transgender tree tree.deciduous tree.palm trident troll
trophy truck trumpet turkey turtle tv umbrella umbrella.closed umbrella.open umbrella.rain
umbrella.sun unicorn up vampire violin volcano volleyball vs waffle warning watch watermelon
wave whale wheel wheelchair wind window wine wing wolf woman woman.old wood worm wrench xray
yarn yoyo zebra zombie zzz
""".split()


def c_string(text):
    return re.sub(rb"\\x([0-9a-f]{2})", lambda m: bytes([int(m.group(1), 16)]), text.encode()).decode()


def load(path):
    """(name, text, rank) of every row of a generated set."""
    rows = re.findall(r'\{"((?:[^"\\]|\\.)*)", "((?:[^"\\]|\\.)*)", (\d+), (?:true|false)\}',
                      path.read_text())
    return [(c_string(n), c_string(t), int(r)) for n, t, r in rows]


def resolver(rows):
    families = {}
    for name, text, rank in rows:
        base, *mods = name.split(".")
        families.setdefault(base, []).append((len(mods), rank, set(mods), text))

    def resolve(name):
        base, *mods = name.split(".")
        fits = [v for v in families.get(base, []) if set(mods) <= v[2]]
        if not fits:
            return None
        text = min(fits, key=lambda v: (v[0], v[1]))[3]
        return text[:-1] if 0xFE00 <= ord(text[-1]) <= 0xFE0F else text

    return resolve


def cxx(text):
    """A C++ string literal; octal escapes, which take at most three digits."""
    def one(b):
        if chr(b) in '"\\':
            return "\\" + chr(b)
        return "\\%03o" % b if b < 0x20 or b >= 0x7F else chr(b)

    return '"' + "".join(one(b) for b in text.encode()) + '"'


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)
    symbol = resolver(load(root / "velto-ast/src/typst/symbols.inc"))
    emoji = resolver(load(root / "velto-ast/src/typst/emoji.inc"))

    assert len(NAMES) == 363 and len(set(NAMES)) == 363
    assert len(OPERATORS) == 153 and OPERATORS <= set(NAMES)
    columns = [TEX_NAME, TEX_GLYPH, set(TEX_PLAIN), set(TEX_COMMAND)]
    assert [len(c) for c in columns] == [75, 108, 11, 169]
    assert sum(len(c) for c in columns) == len(set().union(*columns)) and set().union(*columns) == set(NAMES)
    assert set(GLYPHS) <= set(NAMES)

    lines = ["// Generated by scripts/gen_typst_tables.py; do not edit.\n\n",
             "inline constexpr SymbolRow kSymbols[] = {\n"]
    for name in NAMES:
        found = symbol(name)
        assert (found is None) == (name in GLYPHS), name
        glyph = GLYPHS.get(name, found)
        assert KNOWN.get(name, glyph) == glyph, name
        if name in TEX_NAME:
            tex = "\\" + name
        elif name in TEX_GLYPH:
            tex = glyph
        else:
            tex = TEX_PLAIN.get(name) or TEX_COMMAND[name]
        operator = "true" if name in OPERATORS else "false"
        lines.append(f"    {{{cxx(name)}, {cxx(glyph)}, {cxx(tex)}, {operator}}},\n")
    lines.append("};\n\ninline constexpr EmojiRow kEmoji[] = {\n")

    assert len(EMOJI) == 786 and EMOJI == sorted(set(EMOJI), key=str.encode)
    for name in EMOJI:
        glyph = emoji(name)
        assert glyph is not None and KNOWN_EMOJI.get(name, glyph) == glyph, name
        lines.append(f"    {{{cxx(name)}, {cxx(glyph)}}},\n")
    lines.append("};\n")
    (root / "velto-readers/src/typst/math/tables.inc").write_text("".join(lines))


if __name__ == "__main__":
    main()
