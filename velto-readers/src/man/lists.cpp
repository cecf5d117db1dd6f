/*
 * Works out what kind of list an item mark such as "3." or "*" asks for, and gathers items one at
 * a time into whole list blocks. The mark is classified first, and an Enumerated result supplies
 * the start, style and delimiter that open an ordered list. Pending holds one run of a single
 * kind, and a push of another kind writes the held run out before starting its own. The last run
 * reaches the output only through a final flush.
 */
#include "velto-readers/src/man/lists.hpp"

#include <limits>
#include <string>

#include "velto-readers/src/roman.hpp"

namespace velto_readers::man::lists {

namespace ast = velto_ast::ast;

std::optional<std::pair<std::int64_t, ast::ListNumberStyle>> enumerator_body(
    std::string_view text) {
  if (text.empty()) return std::nullopt;
  bool digits = true;
  for (char c : text) digits = digits && c >= '0' && c <= '9';
  if (digits) {
    std::int64_t value = 0;
    for (char c : text) {
      // Tested before multiplying, so a number past the 64-bit maximum is rejected instead of
      // overflowing.
      if (value > (std::numeric_limits<std::int64_t>::max() - (c - '0')) / 10) return std::nullopt;
      value = value * 10 + (c - '0');
    }
    return std::make_pair(value, ast::ListNumberStyle::Decimal);
  }
  // Roman comes before the alphabet, so a letter the roman reader accepts never becomes an
  // alphabetic mark. Case follows the first character alone.
  if (auto roman = roman::roman_value_loose_forward(text)) {
    bool upper = text[0] >= 'A' && text[0] <= 'Z';
    return std::make_pair(static_cast<std::int64_t>(*roman),
                          upper ? ast::ListNumberStyle::UpperRoman : ast::ListNumberStyle::LowerRoman);
  }
  if (text.size() == 1) {
    char c = text[0];
    if (c >= 'a' && c <= 'z') return std::make_pair<std::int64_t>(c - 'a' + 1, ast::ListNumberStyle::LowerAlpha);
    if (c >= 'A' && c <= 'Z') return std::make_pair<std::int64_t>(c - 'A' + 1, ast::ListNumberStyle::UpperAlpha);
  }
  return std::nullopt;
}

ListMark classify_mark(std::string_view mark) {
  if (mark.empty()) return PlainMark{};
  if (mark == "*" || mark == "+" || mark == "-" || mark == "\u00B7" || mark == "\u2022") {
    return BulletMark{};
  }
  std::string_view body = mark;
  ast::ListNumberDelim delim = ast::ListNumberDelim::DefaultDelim;
  // Both parentheses are tested ahead of the closing one, since "(3)" also ends in ")". A bare
  // "()" leaves an empty body and so ends as a PlainMark.
  if (mark.size() >= 2 && mark.front() == '(' && mark.back() == ')') {
    body = mark.substr(1, mark.size() - 2);
    delim = ast::ListNumberDelim::TwoParens;
  } else if (mark.back() == '.') {
    body = mark.substr(0, mark.size() - 1);
    delim = ast::ListNumberDelim::Period;
  } else if (mark.back() == ')') {
    body = mark.substr(0, mark.size() - 1);
    delim = ast::ListNumberDelim::OneParen;
  }
  auto value = enumerator_body(body);
  if (!value) return PlainMark{};
  return Enumerated{value->first, value->second, delim};
}

void Pending::push_bullet(ast::Blocks& out, ast::Blocks item) {
  if (kind_ != Kind::Bullet) {
    flush(out);
    kind_ = Kind::Bullet;
  }
  items_.push_back(std::move(item));
}

void Pending::push_ordered(ast::Blocks& out, const Enumerated& mark, ast::Blocks item) {
  if (kind_ != Kind::Ordered) {
    flush(out);
    kind_ = Kind::Ordered;
    // Only the mark that opens the run counts: "1." followed by "5." gives one list of two items
    // starting at 1.
    attributes_ = ast::ListAttributes{mark.start, mark.style, mark.delim};
  }
  items_.push_back(std::move(item));
}

void Pending::push_definition(ast::Blocks& out, ast::Inlines term, ast::Blocks definition) {
  if (kind_ != Kind::Definition) {
    flush(out);
    kind_ = Kind::Definition;
  }
  ast::DefinitionItem entry;
  entry.term = std::move(term);
  entry.definitions.push_back(std::move(definition));
  definitions_.push_back(std::move(entry));
}

void Pending::flush(ast::Blocks& out) {
  switch (kind_) {
    case Kind::None: return;
    case Kind::Ordered: out.push_back(ast::OrderedList{attributes_, std::move(items_)}); break;
    case Kind::Bullet: out.push_back(ast::BulletList{std::move(items_)}); break;
    case Kind::Definition: out.push_back(ast::DefinitionList{std::move(definitions_)}); break;
  }
  // A moved-from vector has no promised content, so both are cleared before the next run.
  items_.clear();
  definitions_.clear();
  kind_ = Kind::None;
}

}  // namespace velto_readers::man::lists
