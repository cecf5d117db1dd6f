// Template text to nodes: lexing, trimming of control directives that stand
// alone on their lines, and nesting.
#include <array>
#include <charconv>
#include <utility>

#include "velto-core/src/template/node.hpp"
#include "velto-core/src/template/text.hpp"

namespace velto_core::tmpl {
namespace {

// Widths above this are refused: padding is allocated up front, so an
// unbounded width would let one directive exhaust memory.
constexpr std::uint64_t MAX_BLOCK_WIDTH = 10'000;

// Blocks nest by recursion here and in the renderer; real templates nest a
// few levels, and a bound keeps a hostile template from exhausting the stack.
constexpr std::size_t MAX_NESTING = 256;

// Literal text between directives, with "$$" already reduced to "$". trim_standalone may later cut
// its front, so a token can end up holding an empty string.
struct TextTok {
  std::string text;
};
struct VarTok {
  Expr expr;
};
// A partial call. expr is set for the "items:row()" form and absent for plain "row()". sep is
// absent without brackets, while "[]" gives a present but empty separator.
struct PartialTok {
  std::string name;
  std::optional<Expr> expr;
  std::optional<std::string> sep;
};
struct IfTok {
  Expr expr;
};
struct ElseIfTok {
  Expr expr;
};
// The tokens without fields mark only a position; Builder checks that they stand in a place where
// their block allows them.
struct ElseTok {};
struct EndIfTok {};
struct ForTok {
  Expr expr;
};
struct SepTok {};
struct EndForTok {};

using Token = std::variant<TextTok, VarTok, PartialTok, IfTok, ElseIfTok, ElseTok, EndIfTok,
                           ForTok, SepTok, EndForTok>;

// Gives a failure that converts to TemplateResult<T> for whichever T the caller returns, so
// parsing steps can stop with a plain return.
std::unexpected<TemplateError> error(std::string message) {
  return std::unexpected<TemplateError>(TemplateError(std::move(message)));
}

// The carriage return counts as blank so that a directive before "\r\n" is judged like one before
// "\n".
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// True for an empty view as well, which is how a directive directly followed by its line feed
// passes.
bool all_blank(std::string_view s) {
  for (char c : s) {
    if (!is_blank(c)) return false;
  }
  return true;
}

// Words of a pipe piece: whitespace separates them; a word opened by a
// double quote runs to the next one and may hold whitespace.
std::vector<std::string> split_words(std::string_view s) {
  std::vector<std::string> words;
  std::size_t pos = 0;
  while (pos < s.size()) {
    // white_space_at gives the byte length of the whitespace at pos, or 0 when there is none, so a
    // multi-byte space is skipped whole.
    if (std::size_t n = text::white_space_at(s, pos)) {
      pos += n;
      continue;
    }
    if (s[pos] == '"') {
      // The quotes are dropped and the content kept as it is: left 20 "| " yields the words left,
      // 20 and "| " with its space. Two adjacent quotes yield an empty word, which still takes up
      // a position.
      const std::size_t close = s.find('"', pos + 1);
      if (close == std::string_view::npos) {
        // Without a closing quote the rest of the piece becomes the last word.
        words.emplace_back(s.substr(pos + 1));
        break;
      }
      words.emplace_back(s.substr(pos + 1, close - pos - 1));
      pos = close + 1;
      continue;
    }
    // An unquoted word ends only at whitespace, so a quote in its middle is an ordinary character.
    const std::size_t start = pos;
    while (pos < s.size() && text::white_space_at(s, pos) == 0) ++pos;
    words.emplace_back(s.substr(start, pos - start));
  }
  return words;
}

// Accepts decimal digits after at most one "+". from_chars takes no plus sign itself, hence the
// prefix removal, and it refuses a minus sign for an unsigned type.
std::optional<std::uint64_t> parse_width(std::string_view word) {
  if (!word.empty() && word.front() == '+') word.remove_prefix(1);
  if (word.empty()) return std::nullopt;
  std::uint64_t width = 0;
  const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), width);
  // Refuses trailing characters such as "12x", which from_chars alone would read as 12, and
  // numbers too large for 64 bits.
  if (ec != std::errc() || end != word.data() + word.size()) return std::nullopt;
  return width;
}

// Turns the text between two slashes into a Pipe. The first word picks the pipe; the names are
// case-sensitive, and words after a simple pipe's name are ignored.
TemplateResult<Pipe> parse_pipe(std::string_view piece) {
  using Kind = Pipe::Kind;
  struct Named {
    std::string_view name;
    Kind kind;
  };
  static constexpr std::array<Named, 13> SIMPLE = {{
      {"uppercase", Kind::Uppercase},
      {"lowercase", Kind::Lowercase},
      {"length", Kind::Length},
      {"reverse", Kind::Reverse},
      {"first", Kind::First},
      {"last", Kind::Last},
      {"rest", Kind::Rest},
      {"allbutlast", Kind::AllButLast},
      {"pairs", Kind::Pairs},
      {"alpha", Kind::Alpha},
      {"roman", Kind::Roman},
      {"chomp", Kind::Chomp},
      {"nowrap", Kind::NoWrap},
  }};
  static constexpr std::array<std::pair<std::string_view, Align>, 3> BLOCKS = {{
      {"left", Align::Left},
      {"right", Align::Right},
      {"center", Align::Center},
  }};

  const std::vector<std::string> words = split_words(piece);
  // Reached for an empty piece, as in "title/"; words.front() below needs at least one word.
  if (words.empty()) return error("unknown pipe: ");
  const std::string& name = words.front();
  for (const Named& simple : SIMPLE) {
    if (simple.name == name) {
      Pipe pipe;
      pipe.kind = simple.kind;
      return pipe;
    }
  }
  for (const auto& [block_name, align] : BLOCKS) {
    if (block_name != name) continue;
    // Words are positional: name, width, left border, right border. For instance, right 8 "[" "]"
    // gives width 8 with both borders, and a right border alone needs an empty quoted word before
    // it.
    const auto width = words.size() > 1 ? parse_width(words[1]) : std::nullopt;
    // A missing, malformed or too large width gives the same error; 10000 still passes and 10001
    // does not.
    if (!width || *width > MAX_BLOCK_WIDTH) return error("block pipe requires a width");
    Pipe pipe;
    pipe.kind = Kind::Block;
    pipe.align = align;
    pipe.width = *width;
    if (words.size() > 2) pipe.left_border = words[2];
    if (words.size() > 3) pipe.right_border = words[3];
    return pipe;
  }
  return error("unknown pipe: " + name);
}

// Splits "a.b/first/uppercase" into the path a, b and the pipes first, uppercase, kept in the
// order they are to be applied. An empty source gives an empty path, which is not an error here.
TemplateResult<Expr> parse_expr(std::string_view source) {
  Expr expr;
  std::size_t slash = source.find('/');
  // With no slash the position is npos, and substr then takes the whole source.
  const std::string_view path = text::trim(source.substr(0, slash));
  for (std::size_t start = 0;;) {
    const std::size_t dot = path.find('.', start);
    // When no dot is left, dot - start is a huge count that substr clamps to the end of the path.
    const std::string_view part = text::trim(path.substr(start, dot - start));
    // Empty parts are dropped, so "a..b" and ".a.b" give the same path as "a.b".
    if (!part.empty()) expr.path.emplace_back(part);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  while (slash != std::string_view::npos) {
    const std::size_t next = source.find('/', slash + 1);
    // For the last pipe next is npos, and the clamped count takes everything after the slash.
    auto pipe = parse_pipe(source.substr(slash + 1, next - slash - 1));
    if (!pipe) return std::unexpected(std::move(pipe.error()));
    expr.pipes.push_back(std::move(*pipe));
    slash = next;
  }
  return expr;
}

// What partial_parts reads from the call; classify adds the expression, if there is one, to make a
// PartialTok.
struct PartialParts {
  std::string name;
  std::optional<std::string> sep;
};

// Reads "name()" or "name()[sep]". From "row()[, ]" it takes the name row and the separator ", ".
TemplateResult<PartialParts> partial_parts(std::string_view source) {
  const std::string_view trimmed = text::trim(source);
  const std::size_t parens = trimmed.find("()");
  if (parens == std::string_view::npos) return error("malformed partial (expected `name()`)");
  PartialParts parts{std::string(text::trim(trimmed.substr(0, parens))), std::nullopt};
  const std::string_view rest = text::trim(trimmed.substr(parens + 2));
  if (rest.empty()) return parts;
  // The size check keeps a lone bracket from passing as both the opening and the closing one.
  if (rest.size() < 2 || rest.front() != '[' || rest.back() != ']') {
    return error("malformed partial separator (expected `[…]`)");
  }
  // Not trimmed, since spaces in a separator are output.
  parts.sep = std::string(rest.substr(1, rest.size() - 2));
  return parts;
}

// The parenthesised expression after `keyword`, as in "if(title)", or
// nothing when the directive does not have that form.
std::optional<std::string_view> keyword_argument(std::string_view directive,
                                                 std::string_view keyword) {
  if (!directive.starts_with(keyword)) return std::nullopt;
  // Trimming allows "if (title)". A longer name such as "iffy" leaves "fy", fails the bracket test
  // below and goes on to be read as a variable.
  const std::string_view rest = text::trim_start(directive.substr(keyword.size()));
  if (rest.size() < 2 || rest.front() != '(' || rest.back() != ')') return std::nullopt;
  return text::trim(rest.substr(1, rest.size() - 2));
}

// Decides a trimmed directive's token by trying forms from the most specific to the most general.
// Bare keywords come first, so a variable with such a name cannot be written alone, and whatever
// matches no other form is parsed as a variable.
TemplateResult<Token> classify(std::string_view directive) {
  if (directive == "else") return ElseTok{};
  if (directive == "endif") return EndIfTok{};
  if (directive == "endfor") return EndForTok{};
  if (directive == "sep") return SepTok{};
  if (auto arg = keyword_argument(directive, "if")) {
    auto expr = parse_expr(*arg);
    if (!expr) return std::unexpected(std::move(expr.error()));
    return IfTok{std::move(*expr)};
  }
  if (directive.size() > 5) {
    if (auto arg = keyword_argument(directive, "elseif")) {
      auto expr = parse_expr(*arg);
      if (!expr) return std::unexpected(std::move(expr.error()));
      return ElseIfTok{std::move(*expr)};
    }
  }
  if (auto arg = keyword_argument(directive, "for")) {
    auto expr = parse_expr(*arg);
    if (!expr) return std::unexpected(std::move(expr.error()));
    return ForTok{std::move(*expr)};
  }
  // In "items:row()" the part before the first colon is the expression and the rest is the partial
  // call. This must come before the plain "()" test, which would match this form too and take
  // "items:row" as the name.
  if (const std::size_t colon = directive.find(':'); colon != std::string_view::npos) {
    auto parts = partial_parts(directive.substr(colon + 1));
    if (!parts) return std::unexpected(std::move(parts.error()));
    auto expr = parse_expr(text::trim(directive.substr(0, colon)));
    if (!expr) return std::unexpected(std::move(expr.error()));
    return PartialTok{std::move(parts->name), std::move(*expr), std::move(parts->sep)};
  }
  if (directive.find("()") != std::string_view::npos) {
    auto parts = partial_parts(directive);
    if (!parts) return std::unexpected(std::move(parts.error()));
    return PartialTok{std::move(parts->name), std::nullopt, std::move(parts->sep)};
  }
  auto expr = parse_expr(directive);
  if (!expr) return std::unexpected(std::move(expr.error()));
  return VarTok{std::move(*expr)};
}

// Every delimiter of the language is ASCII, so walking the UTF-8 bytes finds
// the same boundaries as walking characters.
TemplateResult<std::vector<Token>> lex(std::string_view source) {
  std::vector<Token> tokens;
  std::string buffer;
  // True only directly after a line feed or at the start of the source; leading spaces already
  // make it false.
  bool line_start = true;
  std::size_t pos = 0;
  while (pos < source.size()) {
    const char c = source[pos];
    if (c != '$') {
      buffer += c;
      line_start = c == '\n';
      ++pos;
      continue;
    }
    // Must be tested before the directive scan, which would otherwise see "$$" as an empty
    // directive.
    if (source.substr(pos + 1).starts_with('$')) {
      buffer += '$';
      line_start = false;
      pos += 2;
      continue;
    }
    // A comment runs from "$--" to the end of its line and has no closing delimiter.
    if (source.substr(pos + 1).starts_with("--")) {
      const std::size_t newline = source.find('\n', pos + 3);
      if (newline == std::string_view::npos) {
        pos = source.size();
      } else {
        // A comment that starts its line takes the line feed along, so the line vanishes. After
        // other text the line feed stays and is lexed next, so the following line is not joined to
        // this one. line_start keeps its value, so consecutive comment lines all vanish.
        pos = line_start ? newline + 1 : newline;
      }
      continue;
    }
    // Flushes the text before the directive to keep source order; the exchange leaves the buffer
    // empty for the next run.
    if (!buffer.empty()) tokens.emplace_back(TextTok{std::exchange(buffer, {})});
    bool in_quotes = false;
    bool in_brackets = false;
    std::size_t close = pos + 1;
    for (;; ++close) {
      // A directive must close on its own line, even inside quotes or brackets.
      if (close >= source.size() || source[close] == '\n') {
        return error("unterminated directive (missing closing `$`)");
      }
      const char d = source[close];
      // Quotes and brackets shield a "$", so borders and separators may contain one: "row()[$]"
      // closes at the "$" after the bracket. Each kind is ignored inside the other, so a quote
      // within a separator opens nothing.
      if (d == '"' && !in_brackets) {
        in_quotes = !in_quotes;
      } else if (d == '[' && !in_quotes) {
        in_brackets = true;
      } else if (d == ']' && !in_quotes) {
        in_brackets = false;
      } else if (d == '$' && !in_quotes && !in_brackets) {
        break;
      }
    }
    auto token = classify(text::trim(source.substr(pos + 1, close - pos - 1)));
    if (!token) return std::unexpected(std::move(token.error()));
    tokens.push_back(std::move(*token));
    line_start = false;
    pos = close + 1;
  }
  if (!buffer.empty()) tokens.emplace_back(TextTok{std::move(buffer)});
  return tokens;
}

// Tells whether nothing but blanks follows token i on its line. The end of the template counts as
// the end of a line.
bool forward_blank(const std::vector<Token>& tokens, std::size_t i) {
  if (i + 1 >= tokens.size()) return true;
  const auto* next = std::get_if<TextTok>(&tokens[i + 1]);
  // Another directive follows directly, so this one is not alone.
  if (next == nullptr) return false;
  const std::size_t newline = next->text.find('\n');
  if (newline != std::string::npos) return all_blank(std::string_view(next->text).substr(0, newline));
  // Text without a line feed reaches the line's end only when it is the last token; otherwise a
  // directive follows on the same line.
  return i + 2 == tokens.size() && all_blank(next->text);
}

// A control directive followed on its line by blanks only takes that line's
// remainder with it. The middle and closing directives of a block count only
// when its opening directive did. Decisions are made on the untrimmed tokens.
//
// Partials standing alone on a line are left alone here: the renderer drops
// the partial text's final line feed, and removing the template's line feed
// as well would join the partial's last line to the next template line.
void trim_standalone(std::vector<Token>& tokens) {
  // Decisions are collected first and applied in the second loop, because erasing a line feed
  // early would change what forward_blank sees for later directives.
  std::vector<bool> standalone(tokens.size(), false);
  // One entry per block still open, telling whether its opening directive stood alone; the
  // innermost is last.
  std::vector<bool> open;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const Token& token = tokens[i];
    if (std::holds_alternative<IfTok>(token) || std::holds_alternative<ForTok>(token)) {
      const bool blank = forward_blank(tokens, i);
      open.push_back(blank);
      standalone[i] = blank;
    } else if (std::holds_alternative<ElseIfTok>(token) || std::holds_alternative<ElseTok>(token) ||
               std::holds_alternative<SepTok>(token)) {
      standalone[i] = !open.empty() && open.back() && forward_blank(tokens, i);
    } else if (std::holds_alternative<EndIfTok>(token) ||
               std::holds_alternative<EndForTok>(token)) {
      // A closing directive without an open block is left unmarked; Builder rejects such a
      // template afterwards.
      if (!open.empty()) {
        const bool opened = open.back();
        open.pop_back();
        standalone[i] = opened && forward_blank(tokens, i);
      }
    }
  }
  for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
    if (!standalone[i]) continue;
    auto* next = std::get_if<TextTok>(&tokens[i + 1]);
    if (next == nullptr) continue;
    const std::size_t newline = next->text.find('\n');
    // Erases through the first line feed: in "$if(a)$\nx\n$endif$\ny" the texts become "x\n" and
    // "y". Text without a line feed is blank to the template's end and goes entirely.
    next->text.erase(0, newline == std::string::npos ? std::string::npos : newline + 1);
  }
}

// Recursive descent over the tokens. pos is the next unread token and moves only forward; the
// token list is not changed during the build, so pointers from peek stay valid.
struct Builder {
  std::vector<Token> tokens;
  std::size_t pos = 0;
  std::size_t depth = 0;

  const Token* peek() const { return pos < tokens.size() ? &tokens[pos] : nullptr; }

  template <class T>
  bool next_is() const {
    const Token* token = peek();
    return token != nullptr && std::holds_alternative<T>(*token);
  }

  // Parses the nodes up to a token that cannot start one and leaves it unread for the caller. The
  // outermost call runs at depth 0, so 256 nested blocks pass and the body of the 257th is
  // refused.
  TemplateResult<Nodes> sequence() {
    if (depth > MAX_NESTING) return error("template blocks nest deeper than 256 levels");
    ++depth;
    auto nodes = sequence_items();
    --depth;
    return nodes;
  }

  TemplateResult<Nodes> sequence_items() {
    Nodes nodes;
    while (const Token* token = peek()) {
      if (auto* t = std::get_if<TextTok>(token)) {
        nodes.emplace_back(TextNode{t->text});
        ++pos;
      } else if (auto* v = std::get_if<VarTok>(token)) {
        nodes.emplace_back(VarNode{v->expr});
        ++pos;
      } else if (auto* p = std::get_if<PartialTok>(token)) {
        nodes.emplace_back(PartialNode{p->name, p->expr, p->sep});
        ++pos;
      } else if (auto* i = std::get_if<IfTok>(token)) {
        // if_block and for_block consume their own opening and closing tokens, so pos is not
        // advanced here.
        auto node = if_block(i->expr);
        if (!node) return std::unexpected(std::move(node.error()));
        nodes.emplace_back(std::move(*node));
      } else if (auto* f = std::get_if<ForTok>(token)) {
        auto node = for_block(f->expr);
        if (!node) return std::unexpected(std::move(node.error()));
        nodes.emplace_back(std::move(*node));
      } else {
        // An else, sep or closing token belongs to the enclosing block, which checks whether it
        // fits.
        break;
      }
    }
    return nodes;
  }

  // Expects pos on the opening token. Branches are stored in source order with the "if" first, and
  // the renderer takes the first one that holds.
  TemplateResult<IfNode> if_block(Expr condition) {
    ++pos;
    IfNode node;
    auto body = sequence();
    if (!body) return std::unexpected(std::move(body.error()));
    node.branches.emplace_back(std::move(condition), std::move(*body));
    for (;;) {
      const Token* token = peek();
      if (auto* elseif = token ? std::get_if<ElseIfTok>(token) : nullptr) {
        Expr expr = elseif->expr;
        ++pos;
        auto branch = sequence();
        if (!branch) return std::unexpected(std::move(branch.error()));
        node.branches.emplace_back(std::move(expr), std::move(*branch));
      } else if (next_is<ElseTok>()) {
        ++pos;
        auto otherwise = sequence();
        if (!otherwise) return std::unexpected(std::move(otherwise.error()));
        node.otherwise = std::move(*otherwise);
        // Nothing but endif may follow the else body, so a second else or a later elseif is an
        // error.
        if (!next_is<EndIfTok>()) return error("expected `endif`");
        ++pos;
        return node;
      } else if (next_is<EndIfTok>()) {
        ++pos;
        return node;
      } else {
        // Also reached when a token of another block, such as endfor, stands where endif is due.
        return error("unterminated `if` (missing `endif`)");
      }
    }
  }

  TemplateResult<ForNode> for_block(Expr expr) {
    ++pos;
    ForNode node;
    // Must run before expr is moved below. "items" gives the alias items, under which the body
    // finds the current item; "page.items" gives none.
    if (expr.path.size() == 1) node.alias = expr.path.front();
    node.expr = std::move(expr);
    auto body = sequence();
    if (!body) return std::unexpected(std::move(body.error()));
    node.body = std::move(*body);
    // The separator is a node sequence of its own, and at most one is accepted, after the body.
    if (next_is<SepTok>()) {
      ++pos;
      auto sep = sequence();
      if (!sep) return std::unexpected(std::move(sep.error()));
      node.sep = std::move(*sep);
      if (!next_is<EndForTok>()) return error("expected `endfor`");
      ++pos;
      return node;
    }
    if (next_is<EndForTok>()) {
      ++pos;
      return node;
    }
    return error("unterminated `for` (missing `endfor`)");
  }
};

}  // namespace

// The order matters: trimming needs the flat token list, in which a directive's right neighbour is
// simply the next element.
TemplateResult<Template> Template::parse(std::string_view source) {
  auto tokens = lex(source);
  if (!tokens) return std::unexpected(std::move(tokens.error()));
  trim_standalone(*tokens);
  Builder builder{std::move(*tokens)};
  auto nodes = builder.sequence();
  if (!nodes) return std::unexpected(std::move(nodes.error()));
  // The outermost sequence stopped early at a control token that no block claimed, such as a stray
  // endif.
  if (builder.pos < builder.tokens.size()) return error("unexpected control directive");
  return Template(std::move(*nodes));
}

}  // namespace velto_core::tmpl
