/*
 * Reads the native text form into a document by recursive descent over a token vector.
 * NativeReader::read tokenizes the whole input, then a Parser picks one of several top-level forms
 * from the first token or two. Blocks, inlines and metadata values each start with a constructor
 * name, whose position in a name table selects the member function that reads the operands. Those
 * functions call back into the shared list, string and attribute readers, all moving one cursor
 * forward without backtracking. Errors are returned as values, so the first one ends the read.
 */
#include "velto-readers/src/native/native.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "velto-core/src/stack.hpp"
#include "velto-readers/src/native/lexer.hpp"

// Propagates the failure of a Result-returning expression.
#define NATIVE_TRY(expr)                                                  \
  do {                                                                    \
    if (auto native_try_r = (expr); !native_try_r)                        \
      return std::unexpected(std::move(native_try_r.error()));            \
  } while (0)
// Binds the value of a Result-returning expression to a new name.
#define NATIVE_LET(name, expr)                                            \
  auto name##_result = (expr);                                            \
  if (!name##_result) return std::unexpected(std::move(name##_result.error())); \
  auto name = std::move(*name##_result)

namespace velto_readers::native {

namespace ast = velto_ast::ast;
using velto_core::Error;
using velto_core::fail;
using velto_core::Result;

namespace {

std::unexpected<Error> parse_error(std::string message) {
  return fail(Error::io(std::move(message)));
}

// Constructor names in the order of the model's variants.
constexpr std::array<std::string_view, 14> kBlockNames = {
    "Plain",       "Para",     "LineBlock",      "CodeBlock", "RawBlock",
    "BlockQuote",  "OrderedList", "BulletList",  "DefinitionList", "Header",
    "HorizontalRule", "Table", "Figure",         "Div",
};
// A name's position here selects the entry of kRules in inline_now, so both tables have to change
// together. The single-inline and inline-list forms in read() also recognize their content by this
// table.
constexpr std::array<std::string_view, 20> kInlineNames = {
    "Str",    "Emph",     "Underline", "Strong",    "Strikeout", "Superscript", "Subscript",
    "SmallCaps", "Quoted", "Cite",     "Code",      "Space",     "SoftBreak",   "LineBreak",
    "Math",   "RawInline", "Link",     "Image",     "Note",      "Span",
};
// Positions match kRules in meta_value_now.
constexpr std::array<std::string_view, 6> kMetaNames = {
    "MetaMap", "MetaList", "MetaBool", "MetaString", "MetaInlines", "MetaBlocks",
};

// Exact, case-sensitive search for a name. The position found serves as an index into a rule table
// of the same length; an unknown name gives nullopt, which callers turn into their own error
// message.
template <std::size_t N>
std::optional<std::size_t> index_of(const std::array<std::string_view, N>& names,
                                    std::string_view name) {
  for (std::size_t i = 0; i < N; ++i)
    if (names[i] == name) return i;
  return std::nullopt;
}

// Pairs a spelling in the input with the value it stands for. parse_enum searches arrays of these,
// so a new spelling needs only a new entry.
template <class E>
struct Named {
  std::string_view name;
  E value;
};

constexpr Named<ast::ListNumberStyle> kStyles[] = {
    {"DefaultStyle", ast::ListNumberStyle::DefaultStyle},
    {"Example", ast::ListNumberStyle::Example},
    {"Decimal", ast::ListNumberStyle::Decimal},
    {"LowerRoman", ast::ListNumberStyle::LowerRoman},
    {"UpperRoman", ast::ListNumberStyle::UpperRoman},
    {"LowerAlpha", ast::ListNumberStyle::LowerAlpha},
    {"UpperAlpha", ast::ListNumberStyle::UpperAlpha},
};
constexpr Named<ast::ListNumberDelim> kDelims[] = {
    {"DefaultDelim", ast::ListNumberDelim::DefaultDelim},
    {"Period", ast::ListNumberDelim::Period},
    {"OneParen", ast::ListNumberDelim::OneParen},
    {"TwoParens", ast::ListNumberDelim::TwoParens},
};
constexpr Named<ast::QuoteType> kQuoteTypes[] = {
    {"SingleQuote", ast::QuoteType::SingleQuote},
    {"DoubleQuote", ast::QuoteType::DoubleQuote},
};
constexpr Named<ast::MathType> kMathTypes[] = {
    {"InlineMath", ast::MathType::InlineMath},
    {"DisplayMath", ast::MathType::DisplayMath},
};
constexpr Named<ast::Alignment> kAlignments[] = {
    {"AlignLeft", ast::Alignment::AlignLeft},
    {"AlignRight", ast::Alignment::AlignRight},
    {"AlignCenter", ast::Alignment::AlignCenter},
    {"AlignDefault", ast::Alignment::AlignDefault},
};
constexpr Named<ast::CitationMode> kCitationModes[] = {
    {"AuthorInText", ast::CitationMode::AuthorInText},
    {"SuppressAuthor", ast::CitationMode::SuppressAuthor},
    {"NormalCitation", ast::CitationMode::NormalCitation},
};
constexpr Named<bool> kBooleans[] = {{"True", true}, {"False", false}};

// A column width's number.  A decimal exponent too far out for a double
// gives infinity (zero on underflow), with the sign written.
Result<double> to_double(std::string_view text) {
  double value = 0;
  const char* first = text.data();
  const char* last = first + text.size();
  const auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::general);
  // The number must use up the whole text. The lexer lets 1e through as a Num, but from_chars
  // stops before the "e", so the text is refused here.
  if (ptr != last || ec == std::errc::invalid_argument)
    return parse_error("invalid number '" + std::string(text) + "': invalid float literal");
  if (ec != std::errc::result_out_of_range) return value;
  // Out of range: the power of ten of the leading significant digit says
  // which way.  The lexer's shape is -?D+(.D*)?([eE][+-]?D+)?.
  const bool negative = text.starts_with('-');
  std::size_t i = negative ? 1 : 0;
  // Becomes the power of ten of the first nonzero digit, before the written exponent is added: 2
  // for 123, 0 for 7, and -3 for 0.001.
  std::int64_t magnitude = 0;
  bool seen_digit = false;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    if (seen_digit || text[i] != '0') {
      // Each integer digit after the first significant one raises the power by one. Leading zeros
      // count for nothing, so 0012 gives 1.
      if (seen_digit) ++magnitude;
      seen_digit = true;
    }
  }
  if (i < text.size() && text[i] == '.') {
    for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
      // Fraction digits matter only while no significant digit has been seen. In 0.05 the 0 lowers
      // the power to -1 and the 5 lowers it to -2 and ends the counting; in 3.05 neither has an
      // effect.
      if (!seen_digit) {
        --magnitude;
        if (text[i] != '0') seen_digit = true;
      }
    }
  }
  std::int64_t exponent = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool exp_negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) exp_negative = text[i++] == '-';
    for (; i < text.size(); ++i) {
      // Digits stop being added once the exponent reaches 2^40. That keeps the multiplication far
      // from overflowing 64 bits however many digits are written, and a value that large already
      // settles the direction.
      if (exponent < (std::int64_t{1} << 40)) exponent = exponent * 10 + (text[i] - '0');
    }
    if (exp_negative) exponent = -exponent;
  }
  // Only the sign of the sum matters, since the value is known to be out of range. 0.001e400 gives
  // -3 + 400 = 397 and so infinity; 123e-400 gives 2 - 400 = -398 and so zero.
  const bool huge = magnitude + exponent > 0;
  const double result = huge ? std::numeric_limits<double>::infinity() : 0.0;
  // Negating keeps the written sign on zero as well, so -1e-400 becomes -0.0.
  return negative ? -result : result;
}

// Every call of the three recursive entry points below checks the stack
// and continues on a fresh segment when it runs low, so nesting depth costs
// memory, never a crash.
constexpr std::size_t kRedZone = 256 * 1024;
// The calls between one stack check and the next have to fit into the 256 KiB red zone; a new
// segment is 8 MiB, 32 times as much.
constexpr std::size_t kSegment = 8 * 1024 * 1024;

// A cursor over the tokens of one input, used for a single read. Parsing consumes the tokens,
// since string contents are moved out of them, and no method moves the cursor back. After a
// failure the position therefore has no further use, and the error is just passed up.
class Parser {
 public:
  explicit Parser(std::vector<Token> tokens) : tokens_(std::move(tokens)) {}

  Result<ast::Document> read();

 private:
  // Null past the last token, which lets the look-ahead tests treat the end of input as "no match"
  // rather than as an error.
  const Token* peek(std::size_t ahead = 0) const {
    return pos_ + ahead < tokens_.size() ? &tokens_[pos_ + ahead] : nullptr;
  }
  bool next_is(TokenKind kind) const {
    const Token* t = peek();
    return t && t->kind == kind;
  }
  bool next_is_word(std::string_view word) const {
    const Token* t = peek();
    return t && t->kind == TokenKind::Ident && t->text == word;
  }

  // The pointer leads into tokens_, which does not grow or shrink during parsing, so it stays
  // valid while later tokens are read. It is not const because parse_string moves the text out.
  Result<Token*> advance() {
    if (pos_ >= tokens_.size()) return parse_error("unexpected end of input");
    return &tokens_[pos_++];
  }
  // The token is consumed even when it is of the wrong kind; that does no harm because the
  // mismatch ends the whole read.
  Result<void> eat(TokenKind kind) {
    NATIVE_LET(t, advance());
    if (t->kind != kind)
      return parse_error("expected " + std::string(kind_name(kind)) + ", found " + describe(*t));
    return {};
  }
  Result<void> eat_ident(std::string_view word) {
    NATIVE_LET(t, advance());
    if (t->kind != TokenKind::Ident || t->text != word)
      return parse_error("expected '" + std::string(word) + "', found " + describe(*t));
    return {};
  }
  // Returns a view of the token's own text. It outlasts further parsing because only Str tokens
  // have their text moved away, never Ident tokens.
  Result<std::string_view> constructor() {
    NATIVE_LET(t, advance());
    if (t->kind != TokenKind::Ident) return parse_error("expected a constructor, found " + describe(*t));
    return std::string_view(t->text);
  }
  // Moves the contents out instead of copying them, leaving the token empty. This relies on each
  // token being consumed once.
  Result<ast::Text> parse_string() {
    NATIVE_LET(t, advance());
    if (t->kind != TokenKind::Str) return parse_error("expected a string, found " + describe(*t));
    return std::move(t->text);
  }

  // `f()` with one optional pair of parentheses around what it reads.
  template <class F>
  auto optional_parens(F&& f) -> decltype(f()) {
    // Only one pair is accepted here: in ((x)) the second "(" reaches f, which has to deal with
    // it. Readers of tuples such as parse_attr do not use this helper, as their parentheses are
    // required.
    const bool open = next_is(TokenKind::LParen);
    if (open) ++pos_;
    auto value = f();
    // A failure inside is returned before the closing parenthesis is looked for, so the message
    // names the original problem.
    if (!value) return value;
    if (open) NATIVE_TRY(eat(TokenKind::RParen));
    return value;
  }

  // Reads one name and looks it up in the given table. The prefix opens the error message and
  // brings its own trailing space, as in: unknown alignment 'Foo'.
  template <class E, std::size_t N>
  Result<E> parse_enum(const Named<E> (&names)[N], std::string_view prefix) {
    NATIVE_LET(name, constructor());
    for (const Named<E>& n : names)
      if (n.name == name) return n.value;
    return parse_error(std::string(prefix) + "'" + std::string(name) + "'");
  }

  // "[" and "]", or "[" elements separated by "," and "]".
  template <class T, class F>
  Result<ast::ListOf<T>> parse_list(F&& element) {
    NATIVE_TRY(eat(TokenKind::LBracket));
    ast::ListOf<T> items;
    // The empty list is settled before the loop, because the loop always starts by reading an
    // element.
    if (next_is(TokenKind::RBracket)) {
      ++pos_;
      return items;
    }
    for (;;) {
      NATIVE_LET(item, element());
      items.push_back(std::move(item));
      NATIVE_LET(sep, advance());
      // After a comma another element must follow, so [a,] fails in the element reader when it
      // meets the "]".
      if (sep->kind == TokenKind::Comma) continue;
      if (sep->kind == TokenKind::RBracket) return items;
      return parse_error("expected ',' or ']', found " + describe(*sep));
    }
  }

  Result<std::int64_t> parse_i64();
  Result<bool> parse_bool() { return parse_enum(kBooleans, "expected a boolean, found "); }

  Result<ast::Document> parse_document();
  Result<ast::Meta> parse_from_list();
  // Nested metadata has to be read through this wrapper, not through meta_value_now directly, or
  // the stack check is skipped for that level. The same holds for parse_block and parse_inline.
  Result<ast::MetaValue> parse_meta_value() {
    return velto_core::stack::maybe_grow(kRedZone, kSegment, [&] { return meta_value_now(); });
  }
  Result<ast::MetaValue> meta_value_now();

  Result<ast::Block> parse_block() {
    return velto_core::stack::maybe_grow(kRedZone, kSegment, [&] { return block_now(); });
  }
  Result<ast::Block> block_now();
  Result<ast::Inline> parse_inline() {
    return velto_core::stack::maybe_grow(kRedZone, kSegment, [&] { return inline_now(); });
  }
  Result<ast::Inline> inline_now();

  Result<ast::Block> plain_rule();
  Result<ast::Block> para_rule();
  Result<ast::Block> line_block_rule();
  Result<ast::Block> code_block_rule();
  Result<ast::Block> raw_block_rule();
  Result<ast::Block> block_quote_rule();
  Result<ast::Block> ordered_rule();
  Result<ast::Block> bullet_rule();
  Result<ast::Block> definitions_rule();
  Result<ast::Block> header_rule();
  Result<ast::Block> rule_rule();
  Result<ast::Block> table_rule();
  Result<ast::Block> figure_rule();
  Result<ast::Block> div_rule();
  Result<ast::Inline> str_rule();
  template <int kWhich>
  Result<ast::Inline> styled_rule();
  Result<ast::Inline> quoted_rule();
  Result<ast::Inline> cite_rule();
  Result<ast::Inline> code_rule();
  Result<ast::Inline> space_rule();
  Result<ast::Inline> soft_break_rule();
  Result<ast::Inline> line_break_rule();
  Result<ast::Inline> math_rule();
  Result<ast::Inline> raw_inline_rule();
  template <bool kLink>
  Result<ast::Inline> link_rule();
  Result<ast::Inline> note_rule();
  Result<ast::Inline> span_rule();
  Result<ast::MetaValue> meta_map_rule();
  Result<ast::MetaValue> meta_list_rule();
  Result<ast::MetaValue> meta_bool_rule();
  Result<ast::MetaValue> meta_string_rule();
  Result<ast::MetaValue> meta_inlines_rule();
  Result<ast::MetaValue> meta_blocks_rule();

  Result<ast::Blocks> parse_blocks() {
    return parse_list<ast::Block>([&] { return parse_block(); });
  }
  Result<ast::Inlines> parse_inline_list() {
    return parse_list<ast::Inline>([&] { return parse_inline(); });
  }
  // A list of block lists, the shape shared by the items of ordered and bullet lists and by the
  // definitions of one term.
  Result<std::vector<ast::Blocks>> parse_block_lists() {
    return parse_list<ast::Blocks>([&] { return parse_blocks(); });
  }

  Result<ast::Attr> parse_attr();
  Result<ast::Target> parse_target();
  Result<ast::Format> parse_format();
  Result<ast::ListAttributes> parse_list_attributes();
  Result<ast::Caption> parse_caption();
  Result<ast::DefinitionItem> parse_definition_item();
  Result<ast::Citation> parse_citation();
  Result<ast::Table> parse_table();
  Result<ast::ColSpec> parse_col_spec();
  Result<ast::ColWidth> parse_col_width();
  Result<ast::Row> parse_row();
  Result<ast::Cell> parse_cell();
  Result<std::vector<ast::Row>> parse_rows() {
    return parse_list<ast::Row>([&] { return parse_row(); });
  }
  // `word`, then an integer, with optional parentheses around both.
  Result<std::int64_t> parse_tagged_integer(std::string_view word) {
    // Both RowSpan 2 and (RowSpan 2) are read. The integer may have parentheses of its own, so
    // (RowSpan (2)) works too.
    return optional_parens([&]() -> Result<std::int64_t> {
      NATIVE_TRY(eat_ident(word));
      return parse_i64();
    });
  }

  std::vector<Token> tokens_;
  std::size_t pos_ = 0;
};

// Reads a Num token as a signed 64-bit integer, with or without parentheses, so both 3 and (-3)
// are accepted.
Result<std::int64_t> Parser::parse_i64() {
  return optional_parens([&]() -> Result<std::int64_t> {
    NATIVE_LET(t, advance());
    if (t->kind != TokenKind::Num) return parse_error("expected an integer, found " + describe(*t));
    const std::string& text = t->text;
    auto invalid = [&](std::string_view why) {
      return parse_error("invalid integer '" + text + "': " + std::string(why));
    };
    // Offset of the first digit, past an optional minus sign. It also tells the two range errors
    // apart further down.
    const std::size_t digits = text.starts_with('-') ? 1 : 0;
    // The lexer's Num also covers fractions and exponents. The test refuses 1.5 and 1e3 here,
    // since from_chars would read just the leading 1 and report success.
    if (digits == text.size() ||
        text.find_first_not_of("0123456789", digits) != std::string::npos)
      return invalid("invalid digit found in string");
    std::int64_t value = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Only digits are left at this point, so range is the one thing that can still fail:
    // -9223372036854775808 is accepted, 9223372036854775808 is too large.
    if (ec == std::errc::result_out_of_range)
      return invalid(digits ? "number too small to fit in target type"
                            : "number too large to fit in target type");
    return value;
  });
}

// Reads the required triple of identifier, classes and key-value pairs, for example
// ("intro",["wide"],[("lang","en")]). Pairs go into a list, so their order and repeated keys are
// kept.
Result<ast::Attr> Parser::parse_attr() {
  NATIVE_TRY(eat(TokenKind::LParen));
  NATIVE_LET(identifier, parse_string());
  NATIVE_TRY(eat(TokenKind::Comma));
  NATIVE_LET(classes, parse_list<ast::Text>([&] { return parse_string(); }));
  NATIVE_TRY(eat(TokenKind::Comma));
  using Pair = std::pair<ast::Text, ast::Text>;
  // The alias is needed because the comma in std::pair<ast::Text, ast::Text> would stand outside
  // any parentheses and split the macro's arguments. The macros inside the lambda return from the
  // lambda, and its failure then comes back through parse_list.
  NATIVE_LET(pairs, parse_list<Pair>([&]() -> Result<Pair> {
    NATIVE_TRY(eat(TokenKind::LParen));
    NATIVE_LET(key, parse_string());
    NATIVE_TRY(eat(TokenKind::Comma));
    NATIVE_LET(value, parse_string());
    NATIVE_TRY(eat(TokenKind::RParen));
    return Pair{std::move(key), std::move(value)};
  }));
  NATIVE_TRY(eat(TokenKind::RParen));
  return ast::Attr{std::move(identifier), std::move(classes), std::move(pairs)};
}

Result<ast::Target> Parser::parse_target() {
  NATIVE_TRY(eat(TokenKind::LParen));
  NATIVE_LET(url, parse_string());
  NATIVE_TRY(eat(TokenKind::Comma));
  NATIVE_LET(title, parse_string());
  NATIVE_TRY(eat(TokenKind::RParen));
  return ast::Target{std::move(url), std::move(title)};
}

// Reads Format "html", usually seen in parentheses because it stands as an operand before the raw
// text.
Result<ast::Format> Parser::parse_format() {
  return optional_parens([&]() -> Result<ast::Format> {
    NATIVE_TRY(eat_ident("Format"));
    NATIVE_LET(name, parse_string());
    return ast::Format{std::move(name)};
  });
}

// Reads a triple such as (1,Decimal,Period): start number, number style, delimiter.
Result<ast::ListAttributes> Parser::parse_list_attributes() {
  NATIVE_TRY(eat(TokenKind::LParen));
  NATIVE_LET(start, parse_i64());
  NATIVE_TRY(eat(TokenKind::Comma));
  NATIVE_LET(style, parse_enum(kStyles, "unknown list number style "));
  NATIVE_TRY(eat(TokenKind::Comma));
  NATIVE_LET(delim, parse_enum(kDelims, "unknown list number delimiter "));
  NATIVE_TRY(eat(TokenKind::RParen));
  return ast::ListAttributes{start, style, delim};
}

Result<ast::Caption> Parser::parse_caption() {
  return optional_parens([&]() -> Result<ast::Caption> {
    NATIVE_TRY(eat_ident("Caption"));
    NATIVE_LET(short_caption,
               optional_parens([&]() -> Result<std::optional<ast::Inlines>> {
                 // The word is only peeked at, so anything else is left for eat_ident, whose
                 // message then names the token found. Nothing gives an absent short caption,
                 // while Just [] gives one that is present but empty.
                 if (next_is_word("Nothing")) {
                   ++pos_;
                   return std::optional<ast::Inlines>();
                 }
                 NATIVE_TRY(eat_ident("Just"));
                 NATIVE_LET(inlines, parse_inline_list());
                 return std::optional<ast::Inlines>(std::move(inlines));
               }));
    NATIVE_LET(blocks, parse_blocks());
    return ast::Caption{std::move(short_caption), std::move(blocks)};
  });
}

// Reads a pair of a term and its definitions, such as ([Str "a"],[[Para []],[Para []]]) for one
// term with two definitions.
Result<ast::DefinitionItem> Parser::parse_definition_item() {
  NATIVE_TRY(eat(TokenKind::LParen));
  NATIVE_LET(term, parse_inline_list());
  NATIVE_TRY(eat(TokenKind::Comma));
  NATIVE_LET(definitions, parse_block_lists());
  NATIVE_TRY(eat(TokenKind::RParen));
  return ast::DefinitionItem{std::move(term), std::move(definitions)};
}

// Reads the record form, Citation {citationId = "x", ...}. Fields may come in any order; one left
// out keeps the default of ast::Citation, and a repeated one overwrites the earlier value.
Result<ast::Citation> Parser::parse_citation() {
  return optional_parens([&]() -> Result<ast::Citation> {
    NATIVE_TRY(eat_ident("Citation"));
    NATIVE_TRY(eat(TokenKind::LBrace));
    ast::Citation c;
    for (;;) {
      // At least one field is needed, since a "}" right after the "{" is no constructor name. The
      // view stays valid while the field's value is read, which the later comparison for prefix or
      // suffix depends on.
      NATIVE_LET(field, constructor());
      if (field == "citationId") {
        NATIVE_TRY(eat(TokenKind::Equals));
        NATIVE_LET(id, parse_string());
        c.citationId = std::move(id);
      } else if (field == "citationPrefix" || field == "citationSuffix") {
        NATIVE_TRY(eat(TokenKind::Equals));
        NATIVE_LET(inlines, parse_inline_list());
        (field == "citationPrefix" ? c.citationPrefix : c.citationSuffix) = std::move(inlines);
      } else if (field == "citationMode") {
        NATIVE_TRY(eat(TokenKind::Equals));
        NATIVE_LET(mode, parse_enum(kCitationModes, "unknown citation mode "));
        c.citationMode = mode;
      } else if (field == "citationNoteNum" || field == "citationHash") {
        NATIVE_TRY(eat(TokenKind::Equals));
        NATIVE_LET(n, parse_i64());
        (field == "citationNoteNum" ? c.citationNoteNum : c.citationHash) = n;
      } else {
        return parse_error("unknown citation field '" + std::string(field) + "'");
      }
      NATIVE_LET(sep, advance());
      if (sep->kind == TokenKind::Comma) continue;
      if (sep->kind == TokenKind::RBrace) return c;
      return parse_error("expected ',' or '}', found " + describe(*sep));
    }
  });
}

Result<ast::ColWidth> Parser::parse_col_width() {
  NATIVE_LET(name, constructor());
  // The default width has no operand, so nothing more may be consumed for it.
  if (name == "ColWidthDefault") return ast::ColWidth{};
  if (name != "ColWidth") return parse_error("unknown column width '" + std::string(name) + "'");
  return optional_parens([&]() -> Result<ast::ColWidth> {
    NATIVE_LET(t, advance());
    // Whole numbers and fractions share one token kind, so ColWidth 1 and ColWidth 0.5 both pass;
    // to_double does the conversion.
    if (t->kind != TokenKind::Num) return parse_error("expected a number, found " + describe(*t));
    NATIVE_LET(value, to_double(t->text));
    return ast::ColWidth{value};
  });
}

Result<ast::ColSpec> Parser::parse_col_spec() {
  NATIVE_TRY(eat(TokenKind::LParen));
  NATIVE_LET(alignment, parse_enum(kAlignments, "unknown alignment "));
  NATIVE_TRY(eat(TokenKind::Comma));
  NATIVE_LET(width, parse_col_width());
  NATIVE_TRY(eat(TokenKind::RParen));
  return ast::ColSpec{alignment, width};
}

// Reads the operands in fixed order, as in Cell ("",[],[]) AlignDefault (RowSpan 1) (ColSpan 1)
// [Plain []]. The outer parentheses are optional, and so are those around each span.
Result<ast::Cell> Parser::parse_cell() {
  return optional_parens([&]() -> Result<ast::Cell> {
    NATIVE_TRY(eat_ident("Cell"));
    NATIVE_LET(attr, parse_attr());
    NATIVE_LET(alignment, parse_enum(kAlignments, "unknown alignment "));
    NATIVE_LET(rows, parse_tagged_integer("RowSpan"));
    NATIVE_LET(columns, parse_tagged_integer("ColSpan"));
    NATIVE_LET(blocks, parse_blocks());
    return ast::Cell{std::move(attr), alignment, rows, columns, std::move(blocks)};
  });
}

Result<ast::Row> Parser::parse_row() {
  return optional_parens([&]() -> Result<ast::Row> {
    NATIVE_TRY(eat_ident("Row"));
    NATIVE_LET(attr, parse_attr());
    NATIVE_LET(cells, parse_list<ast::Cell>([&] { return parse_cell(); }));
    return ast::Row{std::move(attr), std::move(cells)};
  });
}

// Reads the six operands after the name Table, which block_now has already consumed: attributes,
// caption, column specifications, head, bodies and foot. They follow each other without
// separators, so the order of these steps is the grammar itself.
Result<ast::Table> Parser::parse_table() {
  ast::Table table;
  NATIVE_LET(attr, parse_attr());
  table.attr = std::move(attr);
  NATIVE_LET(caption, parse_caption());
  table.caption = std::move(caption);
  NATIVE_LET(specs, parse_list<ast::ColSpec>([&] { return parse_col_spec(); }));
  table.col_specs = std::move(specs);
  NATIVE_LET(head, optional_parens([&]() -> Result<ast::TableHead> {
    NATIVE_TRY(eat_ident("TableHead"));
    NATIVE_LET(head_attr, parse_attr());
    NATIVE_LET(rows, parse_rows());
    return ast::TableHead{std::move(head_attr), std::move(rows)};
  }));
  table.head = std::move(head);
  // The inner call lets every body in the list have parentheses of its own, independent of its
  // neighbours.
  NATIVE_LET(bodies, parse_list<ast::TableBody>([&] {
    return optional_parens([&]() -> Result<ast::TableBody> {
      NATIVE_TRY(eat_ident("TableBody"));
      NATIVE_LET(body_attr, parse_attr());
      NATIVE_LET(columns, parse_tagged_integer("RowHeadColumns"));
      // Two row lists follow one another and only their position tells them apart: the first
      // becomes the body's head rows, the second its ordinary rows. Both must be written, even
      // when empty.
      NATIVE_LET(head_rows, parse_rows());
      NATIVE_LET(body_rows, parse_rows());
      return ast::TableBody{std::move(body_attr), columns, std::move(head_rows),
                            std::move(body_rows)};
    });
  }));
  table.bodies = std::move(bodies);
  NATIVE_LET(foot, optional_parens([&]() -> Result<ast::TableFoot> {
    NATIVE_TRY(eat_ident("TableFoot"));
    NATIVE_LET(foot_attr, parse_attr());
    NATIVE_LET(rows, parse_rows());
    return ast::TableFoot{std::move(foot_attr), std::move(rows)};
  }));
  table.foot = std::move(foot);
  return table;
}

// One rule per constructor, called through the tables below, so the frame
// that each nesting level adds holds only what its own rule needs.
Result<ast::Block> Parser::block_now() {
  using Rule = Result<ast::Block> (Parser::*)();
  // Entry i reads the constructor named at position i of kBlockNames. The assertion below notices
  // a missing entry but not two swapped ones, which would read a block with the wrong rule.
  static constexpr Rule kRules[] = {
      &Parser::plain_rule,      &Parser::para_rule,        &Parser::line_block_rule,
      &Parser::code_block_rule, &Parser::raw_block_rule,   &Parser::block_quote_rule,
      &Parser::ordered_rule,    &Parser::bullet_rule,      &Parser::definitions_rule,
      &Parser::header_rule,     &Parser::rule_rule,        &Parser::table_rule,
      &Parser::figure_rule,     &Parser::div_rule,
  };
  static_assert(std::size(kRules) == kBlockNames.size());
  // Consumes the name, so each rule starts at its first operand.
  NATIVE_LET(name, constructor());
  const auto index = index_of(kBlockNames, name);
  if (!index) return parse_error("unknown block '" + std::string(name) + "'");
  return (this->*kRules[*index])();
}

Result<ast::Block> Parser::plain_rule() {
  NATIVE_LET(inlines, parse_inline_list());
  return ast::Block(ast::Plain{std::move(inlines)});
}
Result<ast::Block> Parser::para_rule() {
  NATIVE_LET(inlines, parse_inline_list());
  return ast::Block(ast::Para{std::move(inlines)});
}
// Each line is an inline list of its own, so [[Str "a"],[Str "b"]] gives two lines.
Result<ast::Block> Parser::line_block_rule() {
  NATIVE_LET(lines, parse_list<ast::Inlines>([&] { return parse_inline_list(); }));
  return ast::Block(ast::LineBlock{std::move(lines)});
}
Result<ast::Block> Parser::code_block_rule() {
  NATIVE_LET(attr, parse_attr());
  NATIVE_LET(text, parse_string());
  return ast::Block(ast::CodeBlock{std::move(attr), std::move(text)});
}
Result<ast::Block> Parser::raw_block_rule() {
  NATIVE_LET(format, parse_format());
  NATIVE_LET(text, parse_string());
  return ast::Block(ast::RawBlock{std::move(format), std::move(text)});
}
Result<ast::Block> Parser::block_quote_rule() {
  NATIVE_LET(blocks, parse_blocks());
  return ast::Block(ast::BlockQuote{std::move(blocks)});
}
Result<ast::Block> Parser::ordered_rule() {
  NATIVE_LET(attributes, parse_list_attributes());
  NATIVE_LET(items, parse_block_lists());
  return ast::Block(ast::OrderedList{attributes, std::move(items)});
}
Result<ast::Block> Parser::bullet_rule() {
  NATIVE_LET(items, parse_block_lists());
  return ast::Block(ast::BulletList{std::move(items)});
}
Result<ast::Block> Parser::definitions_rule() {
  NATIVE_LET(items, parse_list<ast::DefinitionItem>([&] { return parse_definition_item(); }));
  return ast::Block(ast::DefinitionList{std::move(items)});
}
// Level, attributes and text in that order, as in Header 2 ("intro",[],[]) [Str "Intro"].
Result<ast::Block> Parser::header_rule() {
  NATIVE_LET(level, parse_i64());
  NATIVE_LET(attr, parse_attr());
  NATIVE_LET(inlines, parse_inline_list());
  return ast::Block(ast::Header{level, std::move(attr), std::move(inlines)});
}
// The name is the whole block; no operand is read.
Result<ast::Block> Parser::rule_rule() { return ast::Block(ast::HorizontalRule{}); }
Result<ast::Block> Parser::table_rule() {
  NATIVE_LET(table, parse_table());
  return ast::Block(ast::TableBlock{std::move(table)});
}
Result<ast::Block> Parser::figure_rule() {
  NATIVE_LET(attr, parse_attr());
  NATIVE_LET(caption, parse_caption());
  NATIVE_LET(blocks, parse_blocks());
  return ast::Block(ast::Figure{std::move(attr), std::move(caption), std::move(blocks)});
}
Result<ast::Block> Parser::div_rule() {
  NATIVE_LET(attr, parse_attr());
  NATIVE_LET(blocks, parse_blocks());
  return ast::Block(ast::Div{std::move(attr), std::move(blocks)});
}

Result<ast::Inline> Parser::inline_now() {
  using Rule = Result<ast::Inline> (Parser::*)();
  // Entries follow kInlineNames. Emph to SmallCaps are seven neighbouring names served by
  // styled_rule<0> to styled_rule<6>, and Link and Image share link_rule.
  static constexpr Rule kRules[] = {
      &Parser::str_rule,       &Parser::styled_rule<0>, &Parser::styled_rule<1>,
      &Parser::styled_rule<2>, &Parser::styled_rule<3>, &Parser::styled_rule<4>,
      &Parser::styled_rule<5>, &Parser::styled_rule<6>, &Parser::quoted_rule,
      &Parser::cite_rule,      &Parser::code_rule,      &Parser::space_rule,
      &Parser::soft_break_rule, &Parser::line_break_rule, &Parser::math_rule,
      &Parser::raw_inline_rule, &Parser::link_rule<true>, &Parser::link_rule<false>,
      &Parser::note_rule,      &Parser::span_rule,
  };
  static_assert(std::size(kRules) == kInlineNames.size());
  NATIVE_LET(name, constructor());
  const auto index = index_of(kInlineNames, name);
  if (!index) return parse_error("unknown inline '" + std::string(name) + "'");
  return (this->*kRules[*index])();
}

Result<ast::Inline> Parser::str_rule() {
  NATIVE_LET(text, parse_string());
  return ast::Inline(ast::Str{std::move(text)});
}
// One rule for the styles whose only operand is an inline list. The parameter picks the factory in
// kStyled: Strong is at position 3 of kInlineNames, which holds styled_rule<2>, and kStyled[2]
// builds Strong. Reordering any of the three tables means adjusting the others.
template <int kWhich>
Result<ast::Inline> Parser::styled_rule() {
  using Make = ast::Inline (*)(ast::Inlines);
  static constexpr Make kStyled[] = {
      &ast::Inline::Emph,        &ast::Inline::Underline,  &ast::Inline::Strong,
      &ast::Inline::Strikeout,   &ast::Inline::Superscript, &ast::Inline::Subscript,
      &ast::Inline::SmallCaps,
  };
  NATIVE_LET(content, parse_inline_list());
  return kStyled[kWhich](std::move(content));
}
Result<ast::Inline> Parser::quoted_rule() {
  NATIVE_LET(type, parse_enum(kQuoteTypes, "unknown quote type "));
  NATIVE_LET(content, parse_inline_list());
  return ast::Inline(ast::Quoted{type, std::move(content)});
}
// The citations come first, then the inlines that stand for them in the text.
Result<ast::Inline> Parser::cite_rule() {
  NATIVE_LET(citations, parse_list<ast::Citation>([&] { return parse_citation(); }));
  NATIVE_LET(content, parse_inline_list());
  return ast::Inline(ast::Cite{std::move(citations), std::move(content)});
}
Result<ast::Inline> Parser::code_rule() {
  NATIVE_LET(attr, parse_attr());
  NATIVE_LET(text, parse_string());
  return ast::Inline(ast::Code{std::move(attr), std::move(text)});
}
Result<ast::Inline> Parser::space_rule() { return ast::Inline(ast::Space{}); }
Result<ast::Inline> Parser::soft_break_rule() { return ast::Inline(ast::SoftBreak{}); }
Result<ast::Inline> Parser::line_break_rule() { return ast::Inline(ast::LineBreak{}); }
Result<ast::Inline> Parser::math_rule() {
  NATIVE_LET(type, parse_enum(kMathTypes, "unknown math type "));
  NATIVE_LET(text, parse_string());
  return ast::Inline(ast::Math{type, std::move(text)});
}
Result<ast::Inline> Parser::raw_inline_rule() {
  NATIVE_LET(format, parse_format());
  NATIVE_LET(text, parse_string());
  return ast::Inline(ast::RawInline{std::move(format), std::move(text)});
}
// Links and images have the same operands in the same order, so the flag decides only which node
// is built; with `if constexpr` each instantiation contains just its own branch.
template <bool kLink>
Result<ast::Inline> Parser::link_rule() {
  NATIVE_LET(attr, parse_attr());
  NATIVE_LET(content, parse_inline_list());
  NATIVE_LET(target, parse_target());
  if constexpr (kLink) {
    return ast::Inline(ast::Link{std::move(attr), std::move(content), std::move(target)});
  } else {
    return ast::Inline(ast::Image{std::move(attr), std::move(content), std::move(target)});
  }
}
// A note holds blocks, so inline parsing leads back into block parsing here. Nesting can alternate
// between the two, which is why both entry points check the stack.
Result<ast::Inline> Parser::note_rule() {
  NATIVE_LET(blocks, parse_blocks());
  return ast::Inline(ast::Note{std::move(blocks)});
}
Result<ast::Inline> Parser::span_rule() {
  NATIVE_LET(attr, parse_attr());
  NATIVE_LET(content, parse_inline_list());
  return ast::Inline(ast::Span{std::move(attr), std::move(content)});
}

Result<ast::MetaValue> Parser::meta_value_now() {
  using Rule = Result<ast::MetaValue> (Parser::*)();
  // Entries follow kMetaNames; the assertion compares only the lengths.
  static constexpr Rule kRules[] = {
      &Parser::meta_map_rule,    &Parser::meta_list_rule,    &Parser::meta_bool_rule,
      &Parser::meta_string_rule, &Parser::meta_inlines_rule, &Parser::meta_blocks_rule,
  };
  static_assert(std::size(kRules) == kMetaNames.size());
  NATIVE_LET(name, constructor());
  const auto index = index_of(kMetaNames, name);
  if (!index) return parse_error("unknown metadata value '" + std::string(name) + "'");
  return (this->*kRules[*index])();
}

// The operand is a fromList expression like the one at the top of a document, so maps can be
// nested to any depth.
Result<ast::MetaValue> Parser::meta_map_rule() {
  NATIVE_LET(entries, parse_from_list());
  return ast::MetaValue(ast::MetaMap{std::move(entries)});
}
Result<ast::MetaValue> Parser::meta_list_rule() {
  NATIVE_LET(items, parse_list<ast::MetaValue>([&] { return parse_meta_value(); }));
  return ast::MetaValue(ast::MetaList{std::move(items)});
}
Result<ast::MetaValue> Parser::meta_bool_rule() {
  // True and False arrive as identifiers and are looked up like any other enumeration name.
  NATIVE_LET(value, parse_bool());
  return ast::MetaValue(ast::MetaBool{value});
}
Result<ast::MetaValue> Parser::meta_string_rule() {
  NATIVE_LET(text, parse_string());
  return ast::MetaValue(ast::MetaString{std::move(text)});
}
Result<ast::MetaValue> Parser::meta_inlines_rule() {
  NATIVE_LET(content, parse_inline_list());
  return ast::MetaValue(ast::MetaInlines{std::move(content)});
}
Result<ast::MetaValue> Parser::meta_blocks_rule() {
  NATIVE_LET(content, parse_blocks());
  return ast::MetaValue(ast::MetaBlocks{std::move(content)});
}

// The entries in input order, each later one replacing an earlier one of
// the same key.
Result<ast::Meta> Parser::parse_from_list() {
  return optional_parens([&]() -> Result<ast::Meta> {
    NATIVE_TRY(eat_ident("fromList"));
    ast::Meta meta;
    // parse_list is used for its handling of brackets and commas only. Each entry goes straight
    // into the map, and the list of `true` values it returns is thrown away.
    NATIVE_TRY(parse_list<bool>([&]() -> Result<bool> {
      NATIVE_TRY(eat(TokenKind::LParen));
      NATIVE_LET(key, parse_string());
      NATIVE_TRY(eat(TokenKind::Comma));
      NATIVE_LET(value, parse_meta_value());
      NATIVE_TRY(eat(TokenKind::RParen));
      // For [("a",x),("a",y)] the map ends up with y alone; a plain insert would keep x.
      meta.insert_or_assign(std::move(key), std::move(value));
      return true;
    }));
    return meta;
  });
}

// Reads the full form: Rizozi (Meta {unMeta = fromList [...]}) followed by the block list. The
// parentheses around Meta are optional, but the record with its one field is required even when
// the map is empty.
Result<ast::Document> Parser::parse_document() {
  NATIVE_TRY(eat_ident("Rizozi"));
  NATIVE_LET(meta, optional_parens([&]() -> Result<ast::Meta> {
    NATIVE_TRY(eat_ident("Meta"));
    NATIVE_TRY(eat(TokenKind::LBrace));
    NATIVE_TRY(eat_ident("unMeta"));
    NATIVE_TRY(eat(TokenKind::Equals));
    NATIVE_LET(map, parse_from_list());
    NATIVE_TRY(eat(TokenKind::RBrace));
    return map;
  }));
  NATIVE_LET(blocks, parse_blocks());
  ast::Document doc;
  doc.meta = std::move(meta);
  doc.blocks = std::move(blocks);
  return doc;
}

// The first token or two pick the form; whatever follows it must be nothing.
Result<ast::Document> Parser::read() {
  // Inlines cannot stand at the top of a document, so the two inline forms are wrapped in a single
  // Plain block.
  auto plain = [](ast::Inlines inlines) {
    ast::Document doc;
    doc.blocks.push_back(ast::Plain{std::move(inlines)});
    return doc;
  };
  // Tests whether the name was found, not its position, so Plain at index 0 counts as a block too.
  // A null token gives false, which covers input that ends early.
  auto is_block = [](const Token* t) {
    return t && t->kind == TokenKind::Ident && index_of(kBlockNames, t->text);
  };
  auto is_inline = [](const Token* t) {
    return t && t->kind == TokenKind::Ident && index_of(kInlineNames, t->text);
  };
  // Chooses the form by peeking, so the reader it calls still finds every token in place. Block
  // and inline names do not overlap, which makes the choice unambiguous.
  auto form = [&]() -> Result<ast::Document> {
    const Token* first = peek();
    if (!first) return parse_error("input is not a recognized native document");
    if (first->kind == TokenKind::LBracket) {
      const Token* second = peek(1);
      // An empty list does not show what it would contain; it is read as a block list and gives a
      // document without blocks.
      if (second && (second->kind == TokenKind::RBracket || is_block(second))) {
        NATIVE_LET(blocks, parse_blocks());
        ast::Document doc;
        doc.blocks = std::move(blocks);
        return doc;
      }
      if (is_inline(second)) {
        NATIVE_LET(inlines, parse_inline_list());
        return plain(std::move(inlines));
      }
      return parse_error("unrecognized list element");
    }
    if (first->kind == TokenKind::Ident) {
      // This word is in neither name table, so it needs a test of its own.
      if (first->text == "Rizozi") return parse_document();
      if (is_block(first)) {
        NATIVE_LET(block, parse_block());
        ast::Document doc;
        doc.blocks.push_back(std::move(block));
        return doc;
      }
      if (is_inline(first)) {
        NATIVE_LET(inl, parse_inline());
        ast::Inlines inlines;
        inlines.push_back(std::move(inl));
        return plain(std::move(inlines));
      }
    }
    return parse_error("input is not a recognized native document");
  };
  NATIVE_LET(doc, form());
  // Each form stops after its own last token. Without this check, Para [] Para [] would yield the
  // first paragraph and silently lose the second.
  if (pos_ != tokens_.size()) return parse_error("unexpected trailing input");
  return doc;
}

}  // namespace

Result<ast::Document> NativeReader::read(std::string_view input,
                                         const velto_core::ReaderOptions&) const {
  // Tokens own their text, so the input is no longer needed once this step is done. A lexical
  // error near the end is reported even if the parser would have failed earlier in the text.
  NATIVE_LET(tokens, lexer::tokenize(input));
  return Parser(std::move(tokens)).read();
}

}  // namespace velto_readers::native

#undef NATIVE_TRY
#undef NATIVE_LET
