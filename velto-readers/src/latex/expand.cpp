// User macros (definition and expansion) and the raw argument readers.
#include <algorithm>

#include "velto-readers/src/latex/parser.hpp"
#include "velto-readers/src/latex/support.hpp"

namespace velto_readers::latex {

namespace {

// Only #1 to #9 can be referred to; later arguments are read and dropped.
constexpr std::size_t kKeptArguments = 9;

std::size_t parse_count(const std::string& text) {
  std::string t = support::trim(text);
  std::size_t i = 0;
  if (i < t.size() && t[i] == '+') ++i;
  if (i == t.size()) return 0;
  std::uint64_t n = 0;
  for (; i < t.size(); ++i) {
    if (t[i] < '0' || t[i] > '9') return 0;
    std::uint64_t d = static_cast<std::uint64_t>(t[i] - '0');
    if (n > (UINT64_MAX - d) / 10) return 0;
    n = n * 10 + d;
  }
  return static_cast<std::size_t>(n);
}

std::uint64_t macro_weight(const std::string& name, const Macro& m) {
  return name.size() + m.body.size() + (m.default_arg ? m.default_arg->size() : 0) + 16;
}

}  // namespace

std::optional<Slice> Parser::read_group_raw() {
  skip_spaces_tabs();
  if (peek() != '{') return std::nullopt;
  bump();
  const std::size_t frames_before = frames.size();
  const std::size_t open = frames.back().pos - 1;
  pop_spent();
  Frame& f = frames.back();
  const Chars& s = *f.buf;
  const bool same_frame = frames.size() == frames_before;
  // Most groups lie in one frame: hand out a view of it.
  std::size_t p = f.pos;
  if (auto known = same_frame ? limits->brace_close(f.buf, open) : std::nullopt) {
    p = std::min(*known, f.end);
  } else {
    std::size_t depth_in = 1;
    while (p < f.end) {
      char32_t c = s[p];
      if (c == '\\') {
        p += 2;
        continue;
      }
      if (c == '{') {
        ++depth_in;
      } else if (c == '}' && --depth_in == 0) {
        break;
      }
      ++p;
    }
    if (same_frame) limits->note_brace_scan(f.buf, std::min(p, f.end) - f.pos);
  }
  if (p < f.end || frames.size() == 1) {
    std::size_t stop = std::min(p, f.end);
    Slice out{f.buf, f.pos, stop};
    std::size_t next = std::min(stop + 1, f.end);
    if (record) record->append(s.data() + f.pos, next - f.pos);
    consumed += next - f.pos;
    f.pos = next;
    return out;
  }
  // The group runs on into the frames below: copy it, at the read's charge.
  Chars text;
  std::size_t depth_out = 1;
  for (;;) {
    char32_t c = bump();
    if (c == kEnd) break;
    if (c == '\\') {
      text.push_back(c);
      char32_t d = bump();
      if (d != kEnd) text.push_back(d);
      continue;
    }
    if (c == '{') {
      ++depth_out;
    } else if (c == '}' && --depth_out == 0) {
      break;
    }
    text.push_back(c);
  }
  if (!limits->charge(text.size())) return Slice{};
  return make_slice(std::move(text));
}

std::optional<Slice> Parser::read_optional_raw() {
  if (peek() != '[') return std::nullopt;
  bump();
  pop_spent();
  Frame& f = frames.back();
  const Chars& s = *f.buf;
  std::size_t braces = 0;
  std::size_t p = f.pos;
  for (; p < f.end; ++p) {
    char32_t c = s[p];
    if (c == '{') {
      ++braces;
    } else if (c == '}') {
      if (braces > 0) --braces;
    } else if (c == ']' && braces == 0) {
      break;
    }
  }
  if (p < f.end || frames.size() == 1) {
    Slice out{f.buf, f.pos, p};
    std::size_t next = std::min(p + 1, f.end);
    if (record) record->append(s.data() + f.pos, next - f.pos);
    consumed += next - f.pos;
    f.pos = next;
    return out;
  }
  Chars text;
  braces = 0;
  for (;;) {
    char32_t c = bump();
    if (c == kEnd) break;
    if (c == '{') {
      ++braces;
    } else if (c == '}') {
      if (braces > 0) --braces;
    } else if (c == ']' && braces == 0) {
      break;
    }
    text.push_back(c);
  }
  if (!limits->charge(text.size())) return Slice{};
  return make_slice(std::move(text));
}

std::optional<std::string> Parser::take_defined_name() {
  skip_spaces_tabs();
  if (peek() == '{') {
    auto group = read_group_raw();
    if (!group) return std::nullopt;
    std::string name = support::trim(group->utf8());
    std::size_t b = 0;
    while (b < name.size() && name[b] == '\\') ++b;
    return name.substr(b);
  }
  if (peek() == '\\') return consume_control_word();
  return std::nullopt;
}

void Parser::skip_command_args(std::string_view name) {
  while (peek() == '[') read_optional_raw();
  std::size_t n = support::command_arg_count(name);
  for (std::size_t i = 0; i < n; ++i) {
    while (peek() == '[') read_optional_raw();
    if (!read_group_raw()) break;
  }
}

void Parser::skip_adjacent_arguments() {
  for (;;) {
    if (peek() == '[') {
      read_optional_raw();
    } else if (peek() == '{') {
      read_group_raw();
    } else {
      return;
    }
  }
}

ast::Blocks Parser::parse_macro_definition(const std::string& word) {
  const bool keep_raw = !has(velto_core::Extension::LatexMacros);
  Chars source;
  Chars* outer = record;
  if (keep_raw) record = &source;
  consume_control_word();
  if (peek() == '*') bump();
  std::optional<std::string> name;
  Macro m;
  m.letters = letters;
  bool let_unknown = false;
  if (word == "def") {
    name = take_defined_name();
    if (name) {
      while (peek() != '{' && !at_end()) {
        if (bump() == '#') {
          bump();
          ++m.nargs;
        }
      }
      auto body = read_group_raw();
      if (body) m.body = Chars(body->view());
    }
  } else if (word == "let") {
    // The new name takes the meaning the old one has now: a macro later
    // redefined in terms of a copy saved this way uses its earlier body.
    auto target = take_defined_name();
    skip_spaces_tabs();
    if (peek() == '=') bump();
    skip_spaces_tabs();
    std::optional<std::string> source;
    if (peek_control_word()) source = consume_control_word();
    if (target && source) {
      auto it = macros->find(*source);
      if (it != macros->end()) {
        name = target;
        m = it->second;
      } else if (macros->contains(*target)) {
        // Meant for a command this reader knows, or for none: the user's
        // earlier definition no longer holds.
        name = target;
        m.body.clear();
        let_unknown = true;
      }
    }
  } else {
    name = take_defined_name();
    if (name) {
      auto count = read_optional_raw();
      if (count) m.nargs = parse_count(count->utf8());
      auto def = read_optional_raw();
      if (def) m.default_arg = Chars(def->view());
      auto body = read_group_raw();
      if (body) m.body = Chars(body->view());
    }
  }
  record = outer;
  if (name) {
    // A table shared with a parent is copied before it changes; the copy is
    // charged to the read, so definitions inside many notes stay bounded.
    if (macros.use_count() > 1) {
      std::uint64_t weight = 0;
      for (const auto& [n, def] : *macros) weight += macro_weight(n, def);
      if (limits->charge(weight)) {
        macros = std::make_shared<MacroTable>(*macros);
      } else {
        macros = std::make_shared<MacroTable>();
      }
    }
    if (let_unknown) {
      macros->erase(*name);
    } else {
      (*macros)[*name] = std::move(m);
    }
  }
  ast::Blocks out;
  if (keep_raw) out.emplace_back(ast::RawBlock{ast::Format{"latex"}, encode_utf8(source)});
  return out;
}

bool Parser::try_expand_macro() {
  if (!has(velto_core::Extension::LatexMacros)) return false;
  if (expansion_frames >= kMaxExpansionFrames || limits->exceeded) return false;
  auto word = peek_control_word();
  if (!word) return false;
  auto it = macros->find(*word);
  if (it == macros->end()) return false;
  // Past the count the read fails: the call is not expanded, and what it
  // reads as until the read ends is thrown away with the rest.
  if (!limits->charge_expansion()) return false;
  const Macro& m = it->second;
  consume_control_word();
  std::vector<Chars> args;
  std::size_t remaining = m.nargs;
  auto keep = [&](Chars a) {
    if (args.size() < kKeptArguments) args.push_back(std::move(a));
  };
  if (m.default_arg) {
    auto opt = read_optional_raw();
    keep(opt ? Chars(opt->view()) : *m.default_arg);
    remaining = m.nargs > 0 ? m.nargs - 1 : 0;
  }
  // Past the end every further argument is empty, as a missing one is.
  for (; remaining > 0 && !at_end(); --remaining) {
    while (peek() == ' ' || peek() == '\t' || peek() == '\n') bump();
    char32_t c = peek();
    if (c == '{') {
      auto g = read_group_raw();
      keep(g ? Chars(g->view()) : Chars());
    } else if (c == '\\') {
      std::string w = consume_control_word();
      Chars a = U"\\";
      for (char ch : w) a.push_back(static_cast<unsigned char>(ch));
      keep(std::move(a));
    } else if (c == kEnd) {
      keep(Chars());
    } else {
      keep(Chars(1, bump()));
    }
  }
  ++expansions;
  // The size is known before the text is built, so a body that multiplies
  // its arguments is refused before it takes the memory.
  std::uint64_t size = 0;
  const Chars& body = m.body;
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (body[i] == '#' && i + 1 < body.size() && body[i + 1] >= '1' && body[i + 1] <= '9') {
      std::size_t n = body[i + 1] - '1';
      if (n < args.size()) size += args[n].size();
      ++i;
    } else {
      ++size;
    }
  }
  if (size == 0 || !limits->charge(size)) return true;
  Chars text = support::substitute_macro(body, args);
  Frame f;
  f.end = text.size();
  f.buf = std::make_shared<const Chars>(std::move(text));
  f.letters = m.letters;
  frames.push_back(std::move(f));
  ++expansion_frames;
  return true;
}

}  // namespace velto_readers::latex
