/*
 * Turns an Office Math element tree into TeX by walking it recursively and appending to one output
 * string. Renderer::render picks a form by local element name, and the larger forms have their own
 * methods that call back into it. Text from runs goes through Renderer::text, which compares the
 * current output length with remembered offsets to decide whether white space must be dropped or a
 * blank added. These offsets belong to one Renderer, so elements that follow each other in a
 * formula have to share it.
 */
#include "velto-readers/src/docx/omml.hpp"

#include <array>
#include <string>
#include <utility>

#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-readers/src/docx/helpers.hpp"

namespace velto_readers::docx::omml {

namespace {

namespace unicode = velto_ast::unicode;
using helpers::local_name;
using xml::Element;

// Marks an offset as unset; the length of a string can never equal it.
constexpr std::size_t kNone = std::string::npos;

struct CharCommand {
  char32_t c;
  std::string_view tex;
};

// Each command ends in a blank so that a letter after it is not read as part of its name: "αx"
// becomes "\alpha x".
constexpr std::array<CharCommand, 52> kCharMap = {{
    {0x00B1, "\\pm "},      {0x00D7, "\\times "},   {0x00F7, "\\div "},
    {0x0393, "\\Gamma "},   {0x0394, "\\Delta "},   {0x0398, "\\Theta "},
    {0x039B, "\\Lambda "},  {0x03A0, "\\Pi "},      {0x03A3, "\\Sigma "},
    {0x03A6, "\\Phi "},     {0x03A8, "\\Psi "},     {0x03A9, "\\Omega "},
    {0x03B1, "\\alpha "},   {0x03B2, "\\beta "},    {0x03B3, "\\gamma "},
    {0x03B4, "\\delta "},   {0x03B5, "\\varepsilon "}, {0x03B6, "\\zeta "},
    {0x03B7, "\\eta "},     {0x03B8, "\\theta "},   {0x03BB, "\\lambda "},
    {0x03BC, "\\mu "},      {0x03C0, "\\pi "},      {0x03C1, "\\rho "},
    {0x03C3, "\\sigma "},   {0x03C4, "\\tau "},     {0x03C6, "\\varphi "},
    {0x03C7, "\\chi "},     {0x03C8, "\\psi "},     {0x03C9, "\\omega "},
    {0x2192, "\\to "},      {0x21D2, "\\Rightarrow "}, {0x21D4, "\\Leftrightarrow "},
    {0x2200, "\\forall "},  {0x2202, "\\partial "}, {0x2203, "\\exists "},
    {0x2205, "\\emptyset "}, {0x2207, "\\nabla "},  {0x2208, "\\in "},
    {0x2209, "\\notin "},   {0x2213, "\\mp "},      {0x221E, "\\infty "},
    {0x2229, "\\cap "},     {0x222A, "\\cup "},     {0x2248, "\\approx "},
    {0x2260, "\\neq "},     {0x2261, "\\equiv "},   {0x2264, "\\leq "},
    {0x2265, "\\geq "},     {0x2282, "\\subset "},  {0x2286, "\\subseteq "},
    {0x22C5, "\\cdot "},
}};

// Characters TeX would read as markup, written so that they stand for
// themselves.
std::string_view escape(char c) {
  // An empty result means the character is copied as it is. The tilde, caret and backslash are
  // spelled out as text commands because a backslash before them means something else in TeX.
  switch (c) {
    case '%': return "\\%";
    case '#': return "\\#";
    case '&': return "\\&";
    case '$': return "\\$";
    case '_': return "\\_";
    case '{': return "\\{";
    case '}': return "\\}";
    case '~': return "\\text{\\textasciitilde}";
    case '^': return "\\text{\\textasciicircum}";
    case '\\': return "\\text{\\textbackslash}";
    default: return {};
  }
}

// No trailing blank is needed here, as the accent's argument opens with a brace.
constexpr std::array<CharCommand, 11> kAccents = {{
    {0x0300, "\\grave"}, {0x0301, "\\acute"}, {0x0303, "\\widetilde"}, {0x0304, "\\bar"},
    {0x0305, "\\overline"}, {0x0306, "\\breve"}, {0x0307, "\\dot"}, {0x0308, "\\ddot"},
    {0x030A, "\\mathring"}, {0x030C, "\\check"}, {0x20D7, "\\vec"},
}};

// Written without a blank; nary adds one when no limit follows the operator.
constexpr std::array<CharCommand, 15> kOperators = {{
    {0x220F, "\\prod"}, {0x2210, "\\coprod"}, {0x2211, "\\sum"}, {0x222C, "\\iint"},
    {0x222D, "\\iiint"}, {0x222E, "\\oint"}, {0x22C0, "\\bigwedge"}, {0x22C1, "\\bigvee"},
    {0x22C2, "\\bigcap"}, {0x22C3, "\\bigcup"}, {0x2A00, "\\bigodot"}, {0x2A01, "\\bigoplus"},
    {0x2A02, "\\bigotimes"}, {0x2A04, "\\biguplus"}, {0x2A06, "\\bigsqcup"},
}};

constexpr std::array<std::string_view, 31> kFunctions = {
    "sin", "cos", "tan",  "cot",    "sec",    "csc",    "sinh", "cosh", "tanh", "coth", "arcsin",
    "arccos", "arctan", "log", "ln", "lg",   "exp",    "lim",    "max",  "min",  "det",  "gcd",
    "deg",  "dim",  "hom", "ker", "arg", "sup", "inf", "liminf", "limsup"};

template <std::size_t N>
std::string_view lookup(const std::array<CharCommand, N>& table, char32_t c, std::string_view fallback) {
  // A linear scan, so the tables need not be sorted.
  for (const CharCommand& e : table) {
    if (e.c == c) return e.tex;
  }
  return fallback;
}

// The first code point of the first "val" attribute of `element`'s first
// `property` child's first `chr` child.
std::optional<char32_t> chr_of(const Element& element, std::string_view property) {
  const Element* pr = element.child(property);
  const Element* chr = pr ? pr->child("chr") : nullptr;
  auto val = chr ? chr->attr("val") : std::nullopt;
  // A missing and an empty value both count as no character, and the caller then uses its default
  // command.
  if (!val || val->empty()) return std::nullopt;
  return unicode::decode(*val, 0).code_point;
}

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Tells whether a command would swallow a letter written right after it: true for "\rbrack", false
// for "\{", "\|" and ".".
bool is_letter_command(std::string_view tex) {
  return tex.size() > 1 && tex.front() == '\\' && is_ascii_letter(tex.back());
}

// Renders into one string in place.  Where a part's rendering decides what
// surrounds it (a radical's degree, an operator's limits), the fixed text is
// written first and taken back when the part turns out empty; a function
// name is trimmed at its start while it is written, so no text is copied
// once per level.
class Renderer {
 public:
  explicit Renderer(std::string& out) : out_(out) {}

  void render(const Element& e);

 private:
  void children(const Element* e) {
    if (e == nullptr) return;
    for (const Element& c : e->elements()) render(c);
  }
  void children_of_first(const Element& e, std::string_view local) { children(e.child(local)); }
  // The braces are written even when the element is missing, so a command such as "\frac" still
  // gets its two arguments.
  void group(const Element* e) {
    out_ += '{';
    children(e);
    out_ += '}';
  }
  // Text from runs: leading white space dropped where a function name
  // starts, and a blank after a closing delimiter command before a letter.
  void text(std::string_view s);
  void run(const Element& r);
  void nary(const Element& e);
  void delimiter(const Element& e);
  void matrix(const Element& e);
  void rows(const Element& e, std::string_view cell_local, const char* sep);
  void function(const Element& e);

  std::string& out_;
  // Output length at which leading white space of a text is dropped. It stops matching as soon as
  // something has been written there.
  std::size_t strip_at_ = kNone;
  // Output length just after a closing delimiter command, where a letter would join the command's
  // name.
  std::size_t guard_at_ = kNone;
  // Where text() last wrote such a parting blank. function() needs it to tell that blank from the
  // function's name.
  std::size_t guard_blank_at_ = kNone;
};

void Renderer::text(std::string_view s) {
  // Stripping goes on over several runs: a run of blanks alone writes nothing, so the length still
  // matches when the next run comes.
  if (out_.size() == strip_at_) {
    while (!s.empty()) {
      auto d = unicode::decode(s, 0);
      if (!unicode::is_white_space(d.code_point)) break;
      s.remove_prefix(d.length == 0 ? 1 : d.length);
    }
  }
  if (s.empty()) return;
  // After "\rbrack" the text "x" is written as " x", while a digit or sign follows directly.
  if (out_.size() == guard_at_ && is_ascii_letter(s.front())) {
    guard_blank_at_ = out_.size();
    out_ += ' ';
  }
  out_ += s;
}

void Renderer::run(const Element& r) {
  std::string raw;
  r.collect_text(raw);
  std::string tex;
  std::size_t pos = 0;
  while (pos < raw.size()) {
    auto d = unicode::decode(raw, pos);
    std::size_t len = d.length == 0 ? 1 : d.length;
    // Single bytes are checked for TeX markup and longer sequences looked up in the symbol table.
    // Both return an empty view for characters that stay unchanged.
    std::string_view mapped = len == 1 ? escape(raw[pos]) : lookup(kCharMap, d.code_point, {});
    if (mapped.empty()) {
      tex.append(raw, pos, len);
    } else {
      tex += mapped;
    }
    pos += len;
  }
  text(tex);
}

void Renderer::render(const Element& e) {
  // The namespace prefix is ignored.
  std::string_view name = local_name(e.name);
  if (name == "r" || name == "t") {
    run(e);
  } else if (name == "f") {
    out_ += "\\frac";
    group(e.child("num"));
    group(e.child("den"));
  } else if (name == "sSup" || name == "sSub" || name == "sSubSup") {
    children_of_first(e, "e");
    // The two tests overlap for "sSubSup", which gets both scripts, as in "x_{i}^{2}".
    if (name != "sSup") {
      out_ += "_{";
      children_of_first(e, "sub");
      out_ += '}';
    }
    if (name != "sSub") {
      out_ += "^{";
      children_of_first(e, "sup");
      out_ += '}';
    }
  } else if (name == "sPre") {
    // The empty group gives the scripts a base of their own; without it TeX would attach them to
    // whatever stands before.
    out_ += "{}_";
    group(e.child("sub"));
    out_ += '^';
    group(e.child("sup"));
    children_of_first(e, "e");
  } else if (name == "rad") {
    const std::size_t start = out_.size();
    out_ += "\\sqrt[";
    const std::size_t degree = out_.size();
    if (const Element* deg = e.child("deg")) render(*deg);
    // An empty degree takes the bracket back, so the result is "\sqrt{x}" and not "\sqrt[]{x}"; a
    // degree of 3 gives "\sqrt[3]{x}".
    if (out_.size() == degree) {
      out_.resize(start);
      out_ += "\\sqrt";
    } else {
      out_ += ']';
    }
    out_ += '{';
    children_of_first(e, "e");
    out_ += '}';
  } else if (name == "nary") {
    nary(e);
  } else if (name == "d") {
    delimiter(e);
  } else if (name == "m") {
    matrix(e);
  } else if (name == "func") {
    function(e);
  } else if (name == "acc") {
    auto c = chr_of(e, "accPr");
    // Characters that are not in the accent table also become "\widehat".
    out_ += c ? lookup(kAccents, *c, "\\widehat") : "\\widehat";
    out_ += '{';
    children_of_first(e, "e");
    out_ += '}';
  } else if (name == "bar") {
    const Element* pr = e.child("barPr");
    const Element* pos = pr ? pr->child("pos") : nullptr;
    // A position other than "top", or none, gives an underline.
    out_ += pos && pos->attr("val") == "top" ? "\\overline" : "\\underline";
    group(e.child("e"));
  } else if (name == "groupChr") {
    auto c = chr_of(e, "groupChrPr");
    out_ += c == 0x23DF ? "\\underbrace" : "\\overbrace";
    out_ += '{';
    children_of_first(e, "e");
    out_ += '}';
  } else if (name == "limLow" || name == "limUpp") {
    children_of_first(e, "e");
    out_ += name == "limLow" ? "_{" : "^{";
    children_of_first(e, "lim");
    out_ += '}';
  } else if (name == "eqArr") {
    out_ += "\\begin{array}{r}\n";
    rows(e, "e", " \\\\\n");
    out_ += "\n\\end{array}";
  } else {
    // Plain holders such as "e", "deg" and "fName" also end up here, which is why they can be
    // passed to render directly.
    children(&e);
  }
}

void Renderer::rows(const Element& e, std::string_view cell_local, const char* sep) {
  bool first = true;
  for (const Element& c : e.elements()) {
    // Children of other names, such as properties, are passed over before the separator is
    // written, so they leave no empty cell.
    if (local_name(c.name) != cell_local) continue;
    if (!first) out_ += sep;
    first = false;
    render(c);
  }
}

void Renderer::nary(const Element& e) {
  auto c = chr_of(e, "naryPr");
  // An operator that is missing or not in the table becomes an integral.
  out_ += c ? lookup(kOperators, *c, "\\int") : "\\int";
  bool limit = false;
  for (auto [local, open] : {std::pair<std::string_view, std::string_view>{"sub", "_{"}, {"sup", "^{"}}) {
    const Element* part = e.child(local);
    if (part == nullptr) continue;
    const std::size_t start = out_.size();
    out_ += open;
    const std::size_t inner = out_.size();
    render(*part);
    // An empty limit is taken back whole, including its opening "_{" or "^{".
    if (out_.size() == inner) {
      out_.resize(start);
    } else {
      out_ += '}';
      limit = true;
    }
  }
  // Without a limit nothing ends the command name, so "\int" and "x" need a blank between them.
  // With limits, a sum gives "\sum_{i=1}^{n}i".
  if (!limit) out_ += ' ';
  if (const Element* operand = e.child("e")) render(*operand);
}

void Renderer::delimiter(const Element& e) {
  std::string_view open = "(";
  std::string_view close = ")";
  std::optional<std::string_view> sep;
  if (const Element* pr = e.child("dPr")) {
    // The default stays when the attribute is missing. An attribute that is present but empty
    // replaces it and later becomes ".", TeX's invisible delimiter.
    if (const Element* b = pr->child("begChr")) open = b->attr("val").value_or(open);
    if (const Element* b = pr->child("endChr")) close = b->attr("val").value_or(close);
    if (const Element* s = pr->child("sepChr")) sep = s->attr("val");
  }
  std::size_t operands = 0;
  bool runs_only = true;
  for (const Element& c : e.elements()) {
    if (local_name(c.name) != "e") continue;
    ++operands;
    // One child other than a run, such as a fraction, is enough to call for delimiters that grow.
    for (const Element& inner : c.elements()) runs_only = runs_only && local_name(inner.name) == "r";
  }
  auto plain_char = [](std::string_view s) {
    return s.size() == 1 && (s[0] == '(' || s[0] == ')' || s[0] == '[' || s[0] == ']' || s[0] == '|');
  };
  std::string_view close_token = delimiter_token(close);
  // A single operand of plain runs keeps fixed delimiters: "(x)" stays "(x)" and "[x]" becomes
  // "\lbrack x\rbrack". A fraction inside gives "\left( \frac{x}{y} \right)".
  if (operands <= 1 && plain_char(open) && plain_char(close) && runs_only) {
    std::string_view open_token = delimiter_token(open);
    out_ += open_token;
    if (is_letter_command(open_token)) out_ += ' ';
    rows(e, "e", "");
    out_ += close_token;
  } else {
    out_ += "\\left";
    out_ += delimiter_token(open);
    out_ += ' ';
    // Used when no separator is given or when it is "|": operands a and b give "\left( a \middle|
    // b \right)". Another separator is copied as it is, and an empty one joins the operands
    // directly.
    std::string between = " \\middle| ";
    if (sep && sep->size() == 1 && *sep != "|") {
      between = std::string(*sep);
    } else if (sep && sep->size() != 1) {
      between = std::string(*sep);
    }
    rows(e, "e", between.c_str());
    out_ += " \\right";
    out_ += close_token;
  }
  // "\rbrack" followed by a letter would be another command.
  if (is_letter_command(close_token)) guard_at_ = out_.size();
}

void Renderer::matrix(const Element& e) {
  out_ += "\\begin{matrix}\n";
  bool first = true;
  for (const Element& row : e.elements()) {
    if (local_name(row.name) != "mr") continue;
    if (!first) out_ += " \\\\\n";
    first = false;
    // Cells are parted by "&" and rows by a double backslash, so a row of a and b gives "a & b".
    rows(row, "e", " & ");
  }
  out_ += "\n\\end{matrix}";
}

void Renderer::function(const Element& e) {
  const std::size_t start = out_.size();
  // The old offset is put back after the name, since a function may stand inside the name of
  // another.
  const std::size_t saved_strip = std::exchange(strip_at_, start);
  if (const Element* name = e.child("fName")) render(*name);
  strip_at_ = saved_strip;
  // A blank written before the name to part it from a delimiter command.
  const std::size_t name_start = guard_blank_at_ == start && out_.size() > start ? start + 1 : start;
  // Trims the end of the name but never goes past its start, so the parting blank stays.
  while (out_.size() > name_start) {
    auto d = unicode::decode_before(out_, out_.size());
    if (!unicode::is_white_space(d.code_point)) break;
    out_.resize(out_.size() - (d.length == 0 ? 1 : d.length));
  }
  std::string_view name(out_.data() + name_start, out_.size() - name_start);
  bool listed = false;
  // The whole name must match: "sin" becomes "\sin", while "sinx" stays as it is.
  for (std::string_view f : kFunctions) listed = listed || f == name;
  if (listed) {
    if (name_start > start) {
      // The parting blank turns into the backslash, which ends the delimiter command just as well:
      // "\rbrack sin" becomes "\rbrack\sin".
      out_[start] = '\\';
    } else {
      out_.insert(start, 1, '\\');
    }
  }
  // Goes through text(), so that an enclosing name which has nothing written yet does not start
  // with this blank.
  text(" ");
  if (const Element* operand = e.child("e")) render(*operand);
}

}  // namespace

// Each call starts a fresh Renderer, so no blank is added after a delimiter that an earlier call
// wrote to `out`.
void render_math(const Element& element, std::string& out) { Renderer(out).render(element); }

// One Renderer serves all children, so a delimiter closing one child still guards against a letter
// that starts the next.
std::string render_formula(const Element& omath) {
  std::string tex;
  Renderer renderer(tex);
  for (const Element& c : omath.elements()) renderer.render(c);
  return tex;
}

std::string map_function(std::string_view name) {
  std::string_view trimmed = helpers::trim_white(name);
  for (std::string_view f : kFunctions) {
    if (f == trimmed) return "\\" + std::string(trimmed);
  }
  // A name that is not listed comes back trimmed and without a backslash.
  return std::string(trimmed);
}

// The result is either a literal or the argument itself, so it must not outlive the text passed
// in.
std::string_view delimiter_token(std::string_view text) {
  if (text.empty()) return ".";
  if (text == "[") return "\\lbrack";
  if (text == "]") return "\\rbrack";
  if (text == "{") return "\\{";
  if (text == "}") return "\\}";
  if (text == "\u2016") return "\\|";
  if (text == "\u27E8") return "\\langle";
  if (text == "\u27E9") return "\\rangle";
  if (text == "\u230A") return "\\lfloor";
  if (text == "\u230B") return "\\rfloor";
  if (text == "\u2308") return "\\lceil";
  if (text == "\u2309") return "\\rceil";
  return text;
}

}  // namespace velto_readers::docx::omml
