/*
 * Turns man page text into a document and holds the parser's line handling. The input is cut into
 * lines, which are read through one cursor: lines in the queue come first, then the input from the
 * current position. Macros, strings and title fields are stored on the Parser as they are met, and
 * a conditional rewrites the current line so that its body is read next. Budgets sized from the
 * input bound what expansion may produce, and the first one passed is recorded in `limit_passed`,
 * which makes the whole read fail at the end.
 */
#include "velto-readers/src/man/man.hpp"

#include <algorithm>
#include <utility>

#include "velto-ast/src/plain.hpp"
#include "velto-readers/src/man/parser.hpp"
#include "velto-readers/src/man/requests.hpp"
#include "velto-readers/src/transliterate.hpp"

namespace velto_readers::man {

namespace ast = velto_ast::ast;
using velto_core::Extension;

namespace {

// Lines cut at line feeds, one trailing carriage return removed, and a line
// ending in an odd run of backslashes joined with the next.
std::vector<std::string> split_lines(std::string_view text) {
  std::vector<std::string> lines;
  std::string line;
  std::size_t trailing = 0;  // backslashes ending `line`
  bool joining = false;
  std::size_t start = 0;
  while (true) {
    std::size_t end = text.find('\n', start);
    std::string_view piece = text.substr(start, end == std::string_view::npos ? end : end - start);
    if (!piece.empty() && piece.back() == '\r') piece.remove_suffix(1);
    std::size_t piece_trailing = 0;
    while (piece_trailing < piece.size() && piece[piece.size() - 1 - piece_trailing] == '\\') {
      ++piece_trailing;
    }
    if (!joining) {
      line.assign(piece);
      trailing = piece_trailing;
    } else {
      line.append(piece);
      // A piece made only of backslashes extends the run already ending the line: two left over
      // plus one more count as 3, so the line joins again.
      trailing = piece_trailing == piece.size() ? trailing + piece_trailing : piece_trailing;
    }
    // An even run is made of escaped pairs. An odd one has a last backslash that escapes the line
    // feed and is dropped: three become two, and the next line follows them.
    joining = trailing % 2 == 1;
    if (joining) {
      line.pop_back();
      --trailing;
    }
    if (end == std::string_view::npos) break;
    if (!joining) lines.push_back(std::move(line));
    start = end + 1;
  }
  // The text after the last line feed is a line too, so "a\n" gives "a" and an empty line, and
  // empty input gives one empty line.
  lines.push_back(std::move(line));
  return lines;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::string HeadingIds::assign(const ast::Inlines& inlines) {
  // Without a style the registry stays untouched and the heading gets an empty id.
  if (style == IdStyle::None) return {};
  std::string text = ast::to_plain_text(inlines);
  std::string candidate =
      style == IdStyle::Gfm ? ast::slug_gfm(text) : ast::slug(text);
  if (ascii) {
    candidate = transliterate::fold_to_ascii(candidate);
    // A folded Plain id has everything before its first ASCII letter cut: "2-ab" becomes "ab", and
    // a candidate with no letter becomes empty. Gfm ids keep such a start.
    if (style == IdStyle::Plain) {
      std::size_t k = 0;
      while (k < candidate.size() &&
             !((candidate[k] >= 'a' && candidate[k] <= 'z') ||
               (candidate[k] >= 'A' && candidate[k] <= 'Z'))) {
        ++k;
      }
      candidate.erase(0, k);
    }
  }
  return registry.assign_with_separator(std::move(candidate), '-');
}

// The pointer is good only until the line is taken, passed or rewritten.
const std::string* Parser::current() const {
  if (!queue.empty()) return &queue.front();
  if (position < lines.size()) return &lines[position];
  return nullptr;
}

std::optional<std::string> Parser::take_line() {
  if (!queue.empty()) {
    std::string line = std::move(queue.front());
    queue.pop_front();
    return line;
  }
  // The stored line is left moved-from, which is harmless because the position passes it in the
  // same step.
  if (position < lines.size()) return std::move(lines[position++]);
  return std::nullopt;
}

void Parser::advance() {
  if (!queue.empty()) {
    queue.pop_front();
  } else if (position < lines.size()) {
    ++position;
  }
}

void Parser::reprocess_as(std::string_view body) {
  std::size_t k = 0;
  while (k < body.size() && is_blank(body[k])) ++k;
  if (k == body.size()) {
    advance();
    return;
  }
  // The body may be a view into the line about to be overwritten, so its text is copied first.
  std::string text(body.substr(k));
  if (!queue.empty()) {
    queue.front() = std::move(text);
  } else if (position < lines.size()) {
    lines[position] = std::move(text);
  }
}

void Parser::expand_macro(const std::string& name, const std::vector<std::string>& args,
                          std::vector<std::string>& out) {
  // One frame per macro of the chain being expanded; a nested call pushes
  // its frame and the outer one resumes after it.
  struct Frame {
    const std::vector<std::string>* body;
    std::vector<std::string> args;
    std::string name;
    std::size_t next = 0;
  };
  // Macros now being expanded. A call to one of them is skipped, which ends self-calling macros
  // and keeps the stack no deeper than the number of macros defined.
  std::set<std::string, std::less<>> active;
  std::vector<Frame> stack;
  ExpansionBudget& budget = expansion_budget;
  auto charge = [&](std::size_t bytes) {
    // An empty line still costs one byte, on top of the one line that each charge takes.
    std::uint64_t cost = std::max<std::size_t>(bytes, 1);
    if (budget.lines_left == 0 || text_bytes_left < cost) {
      // The first limit passed keeps its name, and zeroing the line budget makes later charges
      // fail as well.
      if (limit_passed == nullptr) {
        limit_passed = budget.lines_left == 0 ? inline_text::kLineLimit : inline_text::kTextLimit;
      }
      budget.lines_left = 0;
      return;
    }
    --budget.lines_left;
    text_bytes_left -= cost;
  };
  auto spent = [&] { return limit_passed != nullptr; };
  auto enter = [&](const std::string& macro, std::vector<std::string> macro_args) {
    if (spent() || active.count(macro) > 0) return;
    auto it = macros.find(macro);
    if (it == macros.end()) return;
    active.insert(macro);
    stack.push_back(Frame{&it->second, std::move(macro_args), macro, 0});
  };
  enter(name, args);
  while (!stack.empty()) {
    Frame& frame = stack.back();
    // A passed limit unwinds the frames one by one without reading further lines.
    if (frame.next >= frame.body->size() || spent()) {
      active.erase(frame.name);
      stack.pop_back();
      continue;
    }
    const std::string& line = (*frame.body)[frame.next++];
    if (requests::is_comment_line(line)) {
      charge(line.size());
      out.push_back(line);
      continue;
    }
    // The name is matched on the raw body line, so a name supplied by an argument is not expanded
    // here but goes out as an ordinary line.
    auto parts = requests::control_parts(line);
    if (parts && macros.count(parts->first) > 0) {
      std::string substituted = requests::substitute_macro_args(parts->second, frame.args);
      charge(substituted.size());
      std::string callee(parts->first);
      // Entering a macro can move the frames in memory, so `frame` must not be used after this
      // call.
      enter(callee, requests::split_args(substituted));
      continue;
    }
    std::string result = requests::substitute_macro_args(line, frame.args);
    charge(result.size());
    out.push_back(std::move(result));
  }
}

void Parser::define_string(std::string_view args) {
  if (args.empty()) return;
  std::size_t k = 0;
  while (k < args.size() && !is_blank(args[k])) ++k;
  std::string name(args.substr(0, k));
  // Skips a single blank, so further ones belong to the value: "ab  x" sets "ab" to " x".
  std::string_view value = k < args.size() ? args.substr(k + 1) : std::string_view{};
  std::size_t comment = value.find("\\\"");
  if (comment != std::string_view::npos) value = value.substr(0, comment);
  while (!value.empty() && is_blank(value.back())) value.remove_suffix(1);
  strings[name] = std::string(value);
}

void Parser::parse_title(std::string_view args) {
  static constexpr const char* kKeys[] = {"title", "section", "date", "footer", "header"};
  auto parts = requests::split_args(args);
  for (std::size_t k = 0; k < parts.size() && k < 5; ++k) {
    // An empty argument leaves its key as it was, and arguments past the fifth are ignored.
    if (parts[k].empty()) continue;
    meta[kKeys[k]] = ast::MetaInlines{inline_text::tokenize(parts[k], env())};
  }
}

void Parser::define_macro(std::string_view args) {
  // The arguments are copied before advance(), which can destroy the line they view.
  auto parts = requests::split_args(args);
  advance();
  // In a line ".." the text after the first dot is the name ".", which is why "." is the default.
  std::string terminator = parts.size() >= 2 ? parts[1] : ".";
  std::vector<std::string> body;
  // Without a terminator the body runs to the end of the input.
  while (auto line = take_line()) {
    if (!requests::is_comment_line(*line)) {
      auto control = requests::control_parts(*line);
      if (control && control->first == terminator) break;
    }
    // A body line holding "\\$1" is stored with "\$1", ready for substitution when the macro is
    // called.
    body.push_back(requests::reduce_copy_mode(*line));
  }
  // A definition without a name has still consumed its body, so those lines do not show up as
  // text.
  if (!parts.empty()) macros[parts[0]] = std::move(body);
}

void Parser::conditional(std::string_view name, std::string_view args) {
  // A true body that is itself a conditional is evaluated here, on views of
  // the one line, so a chain of them costs no copy per level.
  while (true) {
    std::string_view body = args;
    if (name == "el") {
      if (!else_pending) {
        advance();
        return;
      }
      else_pending = false;
    } else {
      auto [condition, rest] = requests::split_condition(args);
      bool truth = condition == "1" || condition == "n";
      // After ".ie t A" the condition is false and the line is dropped, so a following ".el B"
      // turns into the line "B". A plain "if" leaves the flag alone.
      if (name == "ie") else_pending = !truth;
      if (!truth) {
        advance();
        return;
      }
      body = rest;
    }
    while (!body.empty() && is_blank(body.front())) body.remove_prefix(1);
    auto parts = requests::control_parts(body);
    if (parts && !requests::is_comment_line(body) &&
        (parts->first == "if" || parts->first == "ie" || parts->first == "el")) {
      name = parts->first;
      args = parts->second;
      continue;
    }
    reprocess_as(body);
    return;
  }
}

velto_core::Result<ast::Document> ManReader::read(std::string_view input,
                                                  const velto_core::ReaderOptions& options) const {
  Parser parser;
  parser.lines = split_lines(input);
  const auto& ext = options.extensions;
  parser.heading_ids.style = ext.contains(Extension::GfmAutoIdentifiers) ? IdStyle::Gfm
                             : ext.contains(Extension::AutoIdentifiers)  ? IdStyle::Plain
                                                                         : IdStyle::None;
  parser.heading_ids.ascii = ext.contains(Extension::AsciiIdentifiers);
  // Set before parsing, so a string definition in the page can replace them.
  parser.strings = {{"R", "\u00AE"}, {"Tm", "\u2122"}, {"lq", "\u201C"}, {"rq", "\u201D"}};
  // Budgets are a fixed base plus a share of the input. An input of 1,000 bytes in 10 lines may
  // add 1,064,576 padding cells, 16,841,216 bytes of text and 100,640 expanded lines.
  const auto size = static_cast<std::uint64_t>(input.size());
  parser.padding_cells_left = 1'048'576 + 16 * size;
  parser.text_bytes_left = 64 * size + (std::uint64_t{16} << 20);
  parser.expansion_budget.lines_left = 100'000 + 64 * static_cast<std::uint64_t>(parser.lines.size());
  ast::Document doc;
  doc.api_version = ast::ApiVersion::default_version();
  doc.blocks = parser.parse_blocks(false, false);
  // Title fields are gathered while the blocks are parsed, so the metadata can only be taken
  // afterwards.
  doc.meta = std::move(parser.meta);
  // Past a bound the document is not read short: the read fails, naming it.
  if (parser.limit_passed != nullptr) {
    return velto_core::fail(velto_core::Error::limit_exceeded(parser.limit_passed));
  }
  return doc;
}

}  // namespace velto_readers::man
