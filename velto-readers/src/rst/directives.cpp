/*
 * Cuts the body of a reStructuredText directive into argument, options and content, and turns the
 * options into the identifiers, classes and attributes of tree nodes. option_line recognises one
 * option, split_directive and directive_content use it to find where the content begins, and the
 * attribute builders read the resulting pairs in their written order. Image sizes take a path of
 * their own: number_run and parse_run read the number, scale_factor and size_value do the
 * arithmetic, and shortest_number writes the result. Nothing is kept between calls, so the
 * functions depend on each other only through arguments and results.
 */
#include "velto-readers/src/rst/directives.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-readers/src/rst/markers.hpp"
#include "velto-readers/src/rst/parser.hpp"

namespace velto_readers::rst::directives {

namespace {

using Options = std::vector<std::pair<std::string, std::string>>;


// Options of the same name add up: two "class" options give the words of both, in written order.
std::vector<std::string> option_words(const Options& options, std::string_view name) {
  std::vector<std::string> out;
  for (const auto& [key, value] : options) {
    if (key != name) continue;
    for (auto& w : words(value)) out.push_back(std::move(w));
  }
  return out;
}

// The leading run of ASCII digits and points of a text.
std::size_t number_run(std::string_view text) {
  std::size_t k = 0;
  while (k < text.size() && ((text[k] >= '0' && text[k] <= '9') || text[k] == '.')) ++k;
  return k;
}

// The run read as a decimal number; nothing when it is not one (empty, a
// lone point, two points).  Beyond the range of a double it is infinite,
// below it zero.
std::optional<double> parse_run(std::string_view run) {
  if (run.empty()) return std::nullopt;
  double value = 0;
  const auto [end, error] = std::from_chars(run.data(), run.data() + run.size(), value, std::chars_format::fixed);
  // The end is tested before the error because bad input stops the reading early: "1.2.3" stops
  // before the second point and is refused whole, not read as 1.2. A number out of range is still
  // consumed to its end and goes on to the next test.
  if (end != run.data() + run.size()) return std::nullopt;
  if (error == std::errc::result_out_of_range) {
    // from_chars leaves the value unchanged on a range error, so the digits decide: one other than
    // zero before the point means too large, otherwise the number is too small.
    const bool large = run.substr(0, run.find('.')).find_first_not_of('0') != std::string_view::npos;
    return large ? std::numeric_limits<double>::infinity() : 0.0;
  }
  if (error != std::errc()) return std::nullopt;
  return value;
}

// Halves go to the even neighbour.
double round_half_even(double value) {
  const double down = std::floor(value);
  const double fraction = value - down;
  if (fraction > 0.5) return down + 1;
  if (fraction < 0.5) return down;
  // An exact half: 12.5 has the even 12 below it and becomes 12, while 13.5 goes up from 13 to 14.
  return std::fmod(down, 2.0) == 0 ? down : down + 1;
}

std::optional<std::string> alignment_class(const Options& options) {
  for (const auto& [key, value] : options) {
    if (key != "align") continue;
    // The first "align" settles the matter: when it is empty there is no class, even if a later
    // one has a value.
    if (value.empty()) return std::nullopt;
    return "align-" + value;
  }
  return std::nullopt;
}

}  // namespace

std::string normalize_inline_literal(std::string_view text) {
  std::string out(text);
  std::replace(out.begin(), out.end(), '\n', ' ');
  return std::string(trim(out));
}

// Anything but exactly one span with a default `Attr` comes back as it was. One level is
// unwrapped, so a span inside that span stays.
ast::Inlines splice_lone_span(ast::Inlines inlines) {
  if (inlines.size() != 1) return inlines;
  auto* span = std::get_if<ast::Span>(&inlines.front());
  if (span == nullptr || !(*span->attr == ast::Attr{})) return inlines;
  // The span lives inside `inlines`, so its content moves to a list of its own before that goes
  // away.
  ast::Inlines content = std::move(span->content);
  return content;
}

std::optional<std::pair<std::string, std::string>> option_line(std::string_view line) {
  auto field = markers::field_marker(line);
  if (!field) return std::nullopt;
  // The value follows the closing colon and one space.
  const std::size_t after = 1 + field->name.size() + 1;
  // For ":alt: A cat" the name has 3 characters, `after` is 5 (the blank) and the value starts at
  // 6. A line that ends at its closing colon gives an empty value.
  std::string_view value = after < line.size() ? line.substr(after + 1) : std::string_view();
  return std::pair{std::string(field->name), std::string(trim(value))};
}

// The argument and options are copied, but the content holds views, so the text behind `body` must
// outlive the result.
SplitDirective split_directive(const std::vector<std::string_view>& body) {
  SplitDirective out;
  std::size_t k = 0;
  // A first line that is empty or an option is no argument; `k` then stays 0 and the option loop
  // starts on that line.
  if (!body.empty() && !body.front().empty() && !option_line(body.front())) {
    out.argument = std::string(body.front());
    k = 1;
  }
  for (; k < body.size(); ++k) {
    auto option = option_line(body[k]);
    // The first line that is no option ends the options, so an option-like line after a blank one
    // is content.
    if (!option) break;
    out.options.push_back(std::move(*option));
  }
  while (k < body.size() && body[k].empty()) ++k;
  out.content.assign(body.begin() + static_cast<std::ptrdiff_t>(k), body.end());
  return out;
}

std::vector<std::string_view> directive_content(const std::vector<std::string_view>& body) {
  std::size_t k = 0;
  while (k < body.size() && option_line(body[k])) ++k;
  // Blank lines are skipped only after options; without options the body comes back whole, leading
  // blank lines included.
  if (k > 0) {
    while (k < body.size() && body[k].empty()) ++k;
  }
  return {body.begin() + static_cast<std::ptrdiff_t>(k), body.end()};
}

ast::Attr common_options(const std::vector<std::pair<std::string, std::string>>& options) {
  ast::Attr attr;
  for (const auto& [name, value] : options) {
    if (name == "name") {
      // A later "name" replaces an earlier one, whereas "class" options add up and other names may
      // repeat.
      attr.identifier = value;
    } else if (name == "class") {
      for (auto& w : words(value)) attr.classes.push_back(std::move(w));
    } else {
      attr.attributes.emplace_back(name, value);
    }
  }
  return attr;
}

ast::Div options_div(std::string_view name, const std::vector<std::pair<std::string, std::string>>& options,
                     ast::Blocks blocks) {
  ast::Attr attr = common_options(options);
  attr.classes.insert(attr.classes.begin(), std::string(name));
  return ast::Div{std::move(attr), std::move(blocks)};
}


// The value must be finite: infinity is written without the "e" that the steps below look for.
// size_value checks this before it calls.
std::string shortest_number(double value) {
  // The shortest digits that read back, then placed around the point.
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
  const std::size_t e = text.find('e');
  std::string out;
  std::string digits;
  // The point is left out here and placed again below: 12.5 is written 1.25e+01, which gives the
  // digits "125", exponent 1 and `point` 2, hence "12.5".
  for (char c : text.substr(0, e)) {
    if (c == '-') out += c;
    if (c >= '0' && c <= '9') digits += c;
  }
  int exponent = 0;
  // from_chars accepts a minus sign but no plus sign, so a plus is stepped over.
  std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(), exponent);
  // The point stands after `exponent + 1` digits.
  const long point = static_cast<long>(exponent) + 1;
  if (point <= 0) {
    // For 0.05, written 5e-02, `point` is -1, so one zero goes between "0." and the 5.
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
  } else if (static_cast<std::size_t>(point) >= digits.size()) {
    // For 1200, written 1.2e+03, `point` is 4 and there are two digits, so two zeros follow.
    out += digits;
    out.append(static_cast<std::size_t>(point) - digits.size(), '0');
  } else {
    out += digits.substr(0, static_cast<std::size_t>(point));
    out += '.';
    out += digits.substr(static_cast<std::size_t>(point));
  }
  return out;
}

std::optional<double> scale_factor(std::string_view value) {
  const std::optional<double> number = parse_run(value.substr(0, number_run(value)));
  if (!number) return std::nullopt;
  return value.find('%') != std::string_view::npos ? *number / 100 : *number;
}

std::string size_value(std::string_view value, std::optional<double> scale) {
  const std::size_t run = number_run(value);
  std::optional<double> number = parse_run(value.substr(0, run));
  if (!number) return std::string(value);
  const std::string_view unit = trim(value.substr(run));
  double size = *number;
  // Pixels lose their fraction before scaling and are rounded after it: "25.9" under 0.5 becomes
  // 25, then 12.5, then "12px". Other units keep their fraction.
  if (unit.empty() || unit == "px") size = std::trunc(size);
  if (scale) size *= *scale;
  // A number beyond every double (or a product of zero and such a scale)
  // keeps what was written.
  if (!std::isfinite(size)) return std::string(value);
  if (unit.empty() || unit == "px") return shortest_number(round_half_even(size)) + "px";
  std::string text = shortest_number(size);
  // A whole percentage gets a decimal: "50%" becomes "50.0%", while "33.5%" stays as it is.
  if (unit == "%") return text + (text.find('.') != std::string::npos ? "%" : ".0%");
  return text + std::string(unit);
}

ImageParts image_parts(std::string_view argument, const Options& options) {
  ImageParts parts;
  // The pieces are joined with nothing between them, so a destination broken over several lines
  // becomes one again.
  for (const auto& piece : words(argument)) parts.destination += piece;
  std::optional<double> scale;
  // Needed beside `scale`, because a first "scale" without a number leaves that empty and must
  // still shut out later ones.
  bool scale_seen = false;
  for (const auto& [key, value] : options) {
    if (key == "alt") {
      parts.alt.clear();
      parts.alt.push_back(ast::Str{value});
    } else if (key == "name") {
      parts.attr.identifier = value;
    } else if (key == "scale" && !scale_seen) {
      scale_seen = true;
      scale = scale_factor(value);
    }
  }
  parts.attr.classes = option_words(options, "class");
  // Sizes wait for a second pass since "scale" may stand after "width" or "height".
  for (const auto& [key, value] : options) {
    if (key == "width" || key == "height") parts.attr.attributes.emplace_back(key, size_value(value, scale));
  }
  return parts;
}

std::vector<std::string> aligned_classes(std::vector<std::string> first, const std::vector<std::string>& second,
                                         std::optional<std::string> alignment) {
  first.insert(first.end(), second.begin(), second.end());
  if (alignment) first.push_back(std::move(*alignment));
  return first;
}

std::vector<std::string> image_classes(const Options& options) {
  return aligned_classes(option_words(options, "class"), {}, alignment_class(options));
}

ast::Attr figure_attr(const Options& options) {
  ast::Attr attr;
  attr.classes =
      aligned_classes(option_words(options, "figclass"), option_words(options, "class"), alignment_class(options));
  return attr;
}

// The words of a text split at white space.
std::vector<std::string> words(std::string_view text) {
  std::vector<std::string> out;
  std::string_view rest = text;
  // trim_start has to remove whatever is_white_space accepts; otherwise `end` would stay 0 below
  // and the loop would not advance.
  while (!(rest = trim_start(rest)).empty()) {
    std::size_t end = 0;
    while (end < rest.size()) {
      const auto d = velto_ast::unicode::decode(rest, end);
      if (velto_ast::unicode::is_white_space(d.code_point)) break;
      end += d.length;
    }
    out.emplace_back(rest.substr(0, end));
    rest.remove_prefix(end);
  }
  return out;
}

std::string capitalize(std::string_view text) {
  if (text.empty()) return {};
  const auto first = velto_ast::unicode::decode(text, 0);
  std::string out;
  velto_ast::unicode::append_upper(out, first.code_point);
  // `length` counts the bytes of the original character; its upper case may be longer, as "ß"
  // gives "SS".
  out += text.substr(first.length);
  return out;
}

ast::Div class_div(std::vector<std::string> classes, ast::Blocks blocks) {
  ast::Attr attr;
  attr.classes = std::move(classes);
  return ast::Div{std::move(attr), std::move(blocks)};
}

ast::Attr code_attr(std::string_view argument, const Options& options) {
  ast::Attr attr;
  if (const std::string_view language = trim(argument); !language.empty()) attr.classes.emplace_back(language);
  for (const auto& [key, value] : options) {
    if (key == "class") {
      for (auto& w : words(value)) attr.classes.push_back(std::move(w));
    } else if (key == "name") {
      attr.identifier = value;
    } else if (key == "number-lines") {
      attr.classes.emplace_back("numberLines");
      if (const std::string_view start = trim(value); !start.empty()) attr.attributes.emplace_back("startFrom", start);
    } else {
      attr.attributes.emplace_back(key, value);
    }
  }
  return attr;
}

std::vector<std::string> blank_separated(const std::vector<std::string_view>& lines) {
  std::vector<std::string> out;
  std::string run;
  bool open = false;
  // Closes the current run. With `open` false it adds nothing, so several blank lines in a row, or
  // blank lines at either end, give no empty entries.
  auto finish = [&] {
    if (open) out.emplace_back(trim(run));
    run.clear();
    open = false;
  };
  for (const auto& line : lines) {
    if (is_blank(line)) {
      finish();
      continue;
    }
    if (open) run += '\n';
    run += line;
    open = true;
  }
  finish();
  return out;
}

ast::Blocks attach_targets(ast::Blocks blocks, const std::vector<std::string>& names) {
  if (names.empty()) return blocks;
  if (blocks.size() == 1) {
    if (auto* header = std::get_if<ast::Header>(&blocks.front())) {
      header->attr->identifier = names.back();
      // For the names a, b, c the title gets c, then spans for b and a are added in that order.
      for (std::size_t k = names.size() - 1; k-- > 0;) {
        ast::Attr attr;
        attr.identifier = names[k];
        header->content.push_back(ast::Span{std::move(attr), {}});
      }
      return blocks;
    }
  }
  // Wrapping runs from the last name to the first, so a, b gives the `Div` of a around the `Div`
  // of b. With no blocks the innermost `Div` is empty.
  for (std::size_t k = names.size(); k-- > 0;) {
    ast::Attr attr;
    attr.identifier = names[k];
    ast::Div div{std::move(attr), std::move(blocks)};
    blocks = ast::Blocks{};
    blocks.push_back(std::move(div));
  }
  return blocks;
}

}  // namespace velto_readers::rst::directives
