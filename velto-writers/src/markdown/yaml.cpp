/*
 * Turns document metadata into a YAML block fenced by "---" lines. yaml_metadata_block walks the
 * top-level entries and hands each to Emitter::field, which recurses with seq_item through maps
 * and lists, appending to one shared output string. Leaf text is first rendered by the writer,
 * then written as a plain, quoted or literal scalar depending on its content. The first rendering
 * error stops the walk and is returned in place of the partial text.
 */
#include "velto-writers/src/markdown/yaml.hpp"

#include <algorithm>

#include "velto-core/src/stack.hpp"

namespace velto_writers::markdown::yaml {
namespace {

namespace ast = velto_ast::ast;
using velto_core::Result;
using velto_core::Writer;
using velto_core::WriterOptions;

constexpr std::string_view kIndicators = "-?,[]{}#&*!|>'\"%@`";

bool needs_quotes(std::string_view t) {
  if (t.empty() || t.front() == ' ' || t.back() == ' ') return true;
  // Broader than YAML requires: a colon anywhere forces quotes, so "12:30" is quoted. A "#" counts
  // only after a blank, where it would start a comment, so "C#" stays plain.
  if (t.find(':') != std::string_view::npos || t.find(" #") != std::string_view::npos) return true;
  // Indicators matter only in first place: "-a" is quoted, "a-b" is not. front() is valid because
  // empty text has already returned.
  if (kIndicators.find(t.front()) != std::string_view::npos) return true;
  // Compared without regard to ASCII case and as a whole word, so "No" is quoted but "nobody" is
  // not.
  std::string lower(t);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  // "~" reads as null, not as the text.
  for (std::string_view w : {"yes", "no", "on", "off", "true", "false", "null", "~"})
    if (lower == w) return true;
  return false;
}

std::string quoted(std::string_view t) {
  std::string out = "\"";
  for (char c : t) {
    // The backslash is escaped as well as the quote, or it would start an escape sequence when
    // read back.
    if (c == '\\' || c == '"') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  out += '"';
  return out;
}

// Keys follow the scalar rules too, so a key holding ": " or a line feed
// (or starting with an indicator) does not break the block.
std::string yaml_key(std::string_view key) {
  // needs_quotes does not look for line feeds. A value holding one becomes a literal block, but a
  // key has to stay on one line, so it is quoted with the feed escaped.
  if (needs_quotes(key) || key.find('\n') != std::string_view::npos ||
      key.find('\r') != std::string_view::npos)
    return quoted(key);
  return std::string(key);
}

// A final line feed adds no empty last line: "a\r\n\nb\n" gives "a", "" and "b". The views point
// into t, which must outlive them.
void split_lines(std::string_view t, std::vector<std::string_view>& lines) {
  std::size_t start = 0;
  while (start < t.size()) {
    auto nl = t.find('\n', start);
    std::string_view line = t.substr(start, nl == std::string_view::npos ? nl : nl - start);
    if (nl != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
}

// "|" for a literal block; a first line that opens with a blank would set
// the block's indentation, so the indentation is then given explicitly:
// `depth` blanks past the key's (2) or the dash's (4) column.
std::string literal_header(std::string_view t, char depth) {
  std::vector<std::string_view> lines;
  split_lines(t, lines);
  auto first = std::find_if(lines.begin(), lines.end(), [](std::string_view l) { return !l.empty(); });
  if (first == lines.end() || first->front() != ' ') return "|";
  return std::string("|") + depth;
}

void push_literal(std::string& out, std::string_view indent, std::string_view t) {
  std::vector<std::string_view> lines;
  split_lines(t, lines);
  for (auto line : lines) {
    // Empty lines get no indentation, so the output gains no trailing blanks.
    if (!line.empty()) {
      out += indent;
      out += "  ";
      out += line;
    }
    out += '\n';
  }
}

// Holds references only, so the writer and options must outlive it.
struct Emitter {
  const Writer& writer;
  const WriterOptions& options;
  std::string out;

  Result<std::string> render_inlines(const ast::MetaValue& v) {
    // A plain string is wrapped in a single Str so that it passes through the same writer
    // rendering as inline content.
    if (const auto* s = std::get_if<ast::MetaString>(&v)) {
      ast::Inlines one;
      one.push_back(ast::Str{s->text});
      return writer.render_meta_inlines(one, options);
    }
    // std::get throws on any other alternative, so callers must have handled maps, lists, booleans
    // and blocks first.
    return writer.render_meta_inlines(std::get<ast::MetaInlines>(v).content, options);
  }

  // The lead is written as given, so a key in it must already have gone through yaml_key.
  // literal_indent and depth must agree: push_literal adds two blanks to the former, and depth
  // counts from indent.
  void scalar(std::string_view indent, std::string_view lead, std::string_view t,
              std::string_view literal_indent, char depth) {
    out += indent;
    out += lead;
    if (t.find('\n') != std::string_view::npos) {
      out += literal_header(t, depth);
      out += '\n';
      push_literal(out, literal_indent, t);
    } else {
      out += yaml_inline_scalar(t);
      out += '\n';
    }
  }

  Result<void> field(std::string_view key, const ast::MetaValue& v, std::size_t level) {
    // field and seq_item recurse as deep as the metadata nests, hence the stack growth around each
    // body.
    return velto_core::stack::maybe_grow(128 * 1024, 32 * 1024 * 1024, [&]() -> Result<void> {
      std::string indent(2 * level, ' ');
      std::string k = yaml_key(key);
      if (const auto* m = std::get_if<ast::MetaMap>(&v)) {
        out += indent + k + ":\n";
        for (const auto& [ck, cv] : m->entries)
          if (auto r = field(ck, cv, level + 1); !r) return r;
      } else if (const auto* l = std::get_if<ast::MetaList>(&v)) {
        out += indent + k + ":\n";
        // Items keep the key's level, so their dashes line up under the key; map entries go one
        // level deeper.
        for (const auto& item : l->items)
          if (auto r = seq_item(item, level); !r) return r;
      } else if (const auto* b = std::get_if<ast::MetaBool>(&v)) {
        out += indent + k + ": " + (b->value ? "true" : "false") + "\n";
      } else if (const auto* blocks = std::get_if<ast::MetaBlocks>(&v)) {
        auto text = writer.render_meta_blocks(blocks->content, options);
        if (!text) return velto_core::fail(text.error());
        out += indent + k + ": " + literal_header(*text, '2') + "\n";
        push_literal(out, indent, *text);
      } else {
        auto text = render_inlines(v);
        if (!text) return velto_core::fail(text.error());
        scalar(indent, k + ": ", *text, indent, '2');
      }
      return {};
    });
  }

  Result<void> seq_item(const ast::MetaValue& v, std::size_t level) {
    return velto_core::stack::maybe_grow(128 * 1024, 32 * 1024 * 1024, [&]() -> Result<void> {
      std::string indent(2 * level, ' ');
      if (const auto* m = std::get_if<ast::MetaMap>(&v)) {
        // The dash stands alone and the entries follow two columns further in. A list within a
        // list does likewise: k holding [[a]] gives "k:", "-", "  - a".
        out += indent + "-\n";
        for (const auto& [ck, cv] : m->entries)
          if (auto r = field(ck, cv, level + 1); !r) return r;
      } else if (const auto* l = std::get_if<ast::MetaList>(&v)) {
        out += indent + "-\n";
        for (const auto& item : l->items)
          if (auto r = seq_item(item, level + 1); !r) return r;
      } else if (const auto* b = std::get_if<ast::MetaBool>(&v)) {
        out += indent + "- " + (b->value ? "true" : "false") + "\n";
      } else if (const auto* blocks = std::get_if<ast::MetaBlocks>(&v)) {
        auto text = writer.render_meta_blocks(blocks->content, options);
        if (!text) return velto_core::fail(text.error());
        out += indent + "- " + literal_header(*text, '4') + "\n";
        // Two blanks here plus two from push_literal put the text four columns past the dash,
        // matching the '4' in the header.
        push_literal(out, indent + "  ", *text);
      } else {
        auto text = render_inlines(v);
        if (!text) return velto_core::fail(text.error());
        scalar(indent, "- ", *text, indent + "  ", '4');
      }
      return {};
    });
  }
};

}  // namespace

std::string yaml_inline_scalar(std::string_view text) {
  return needs_quotes(text) ? quoted(text) : std::string(text);
}

Result<std::optional<std::string>> yaml_metadata_block(const Writer& writer, const ast::Meta& meta,
                                                       const WriterOptions& options) {
  if (meta.empty()) return std::optional<std::string>{};
  Emitter e{writer, options, "---\n"};
  for (const auto& [k, v] : meta)
    if (auto r = e.field(k, v, 0); !r) return velto_core::fail(r.error());
  // Each field ends with a line feed, so the closing fence starts its own line. No line feed
  // follows it.
  e.out += "---";
  return std::optional<std::string>(std::move(e.out));
}

}  // namespace velto_writers::markdown::yaml
