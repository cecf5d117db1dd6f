// Links as anonymous references, images as substitution references with
// their definitions collected for the end of the document.
#include <algorithm>
#include <string>
#include <string_view>

#include "velto-ast/src/plain.hpp"
#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-writers/src/common/uri.hpp"
#include "velto-writers/src/rst/state.hpp"

namespace velto_writers::rst {
namespace {

bool any_visible(const ast::Inlines& inlines) {
  for (const auto& in : inlines) {
    if (inline_::renders_visible(in)) return true;
  }
  return false;
}

bool has_word(const Tokens& tokens, std::size_t from) {
  for (std::size_t i = from; i < tokens.size(); ++i) {
    if (tokens[i].is_word()) return true;
  }
  return false;
}

bool has_link(const ast::Inlines& inlines) {
  for (const auto& in : inlines) {
    if (std::holds_alternative<ast::Link>(in)) return true;
  }
  return false;
}

// A name a substitution definition can carry as written.
bool usable_name(std::string_view name) {
  namespace uc = velto_ast::unicode;
  // A backslash would escape the closing bar, or vanish from the name.
  if (name.empty() || name.find_first_of("|\n\\") != std::string_view::npos) return false;
  return !uc::is_white_space(uc::decode(name, 0).code_point) &&
         !uc::is_white_space(uc::decode_before(name, name.size()).code_point);
}

}  // namespace

void State::link(const ast::Link& l, Tokens& out) {
  const ast::Inlines& content = l.content;
  const std::string& url = l.target()->url;
  if (url.empty() && l.target()->title.empty() && !any_visible(content)) return;
  if (content.size() == 1) {
    if (const auto* img = std::get_if<ast::Image>(&content[0])) {
      image(*img->attr(), img->content, *img->target(), &url, out);
      return;
    }
  }
  const std::string plain = velto_ast::ast::to_plain_text(content);
  if ("mailto:" + plain == url) {
    out.push_back(inline_::edge_word(plain, true, true));
    return;
  }
  // A final "_" would read as a reference to a target of that name.
  if (common::uri::label_matches_url(plain, url) && inline_::is_standalone_uri(url) &&
      url.back() != '_') {
    // The text as written: the reader encodes it as the URL again.
    const bool as_written = !plain.empty() && plain.find_first_of(" \t\n`*|\\<>") == std::string::npos && plain.back() != '_';
    out.push_back(inline_::edge_word(as_written ? plain : url, true, true));
    return;
  }
  const std::size_t from = out.size();
  std::span<const ast::Inline> all(content);
  std::size_t start = 0;
  for (std::size_t i = 0; i < all.size(); ++i) {
    const auto* inner = std::get_if<ast::Link>(&all[i]);
    // A note in the link's text is written after the part before it.
    if (inner == nullptr && !std::holds_alternative<ast::Note>(all[i])) continue;
    link_run(all.subspan(start, i - start), url, out);
    if (inner != nullptr) {
      link(*inner, out);
    } else {
      token(all[i], false, out);
    }
    start = i + 1;
  }
  link_run(all.subspan(start), url, out);
  if (!has_word(out, from)) {
    out.resize(from);
    out.push_back(inline_::edge_word("` <" + inline_::encode_url(url) + ">`__", true, true));
  }
}

void State::link_run(std::span<const ast::Inline> run, std::string_view url, Tokens& out) {
  const std::size_t from = out.size();
  for (const auto& in : run) token(in, true, out);
  if (!has_word(out, from)) {
    // No text to link: a blank between two links stays between them.
    const bool blank = std::any_of(run.begin(), run.end(), is_space_like);
    out.resize(from);
    if (blank) out.push_back(inline_::space_token());
    return;
  }
  wrap_run(out, from, "`", " <" + inline_::encode_url(url) + ">`__", true);
}

void State::image(const ast::Attr& attr, const ast::Inlines& description, const ast::Target& target,
                  const std::string* link_url, Tokens& out) {
  if (link_url == nullptr && target.url.empty() && target.title.empty() &&
      !any_visible(description)) {
    return;
  }
  if (has_link(description)) {
    std::span<const ast::Inline> all(description);
    std::size_t start = 0;
    bool split_seen = false;
    for (std::size_t i = 0; i < all.size(); ++i) {
      if (!std::holds_alternative<ast::Link>(all[i])) continue;
      image_run(attr, all.subspan(start, i - start), target, out, split_seen, true);
      token(all[i], false, out);
      split_seen = true;
      start = i + 1;
    }
    image_run(attr, all.subspan(start), target, out, split_seen, false);
    return;
  }
  const std::string wished = velto_ast::ast::to_plain_text(description);
  const std::string name = substitution_name(wished);
  register_image(attr, name, target.url, link_url, out, name == wished ? "" : wished);
}

void State::image_run(const ast::Attr& attr, std::span<const ast::Inline> run,
                      const ast::Target& target, Tokens& out, bool after_split, bool before_split) {
  auto r = split_run(run, after_split, before_split);
  if (!r) {
    for (const auto& in : run) token(in, false, out);
    return;
  }
  // The description's blanks around the image: breaks there are blanks.
  for (const auto& in : r->leading) token(in, true, out);
  const std::string wished =
      r->open_extra + velto_ast::ast::to_plain_text(ast::Inlines(r->core.begin(), r->core.end())) +
      r->close_extra;
  register_image(attr, substitution_name(wished), target.url, nullptr, out);
  for (const auto& in : r->trailing) token(in, true, out);
}

std::string State::substitution_name(std::string_view wished) {
  std::string name;
  if (usable_name(wished) && !name_keys.contains(inline_::name_key(wished))) {
    name = std::string(wished);
  } else {
    // Generated names are checked too: a description may read "image1".
    do {
      ++image_count;
      name = "image" + std::to_string(image_count);
    } while (name_keys.contains(inline_::name_key(name)));
  }
  name_keys.insert(inline_::name_key(name));
  substitution_names.push_back(name);
  return name;
}

void State::register_image(const ast::Attr& attr, const std::string& name, std::string_view url,
                           const std::string* link_url, Tokens& out, std::string_view alt) {
  std::string def = ".. |" + name + "| image:: " + inline_::encode_url(url);
  // The reader takes a substitution's name for the image's description
  // unless the definition says otherwise.
  if (alt.find_first_not_of(" \t\n") != std::string_view::npos &&
      alt.find('\n') == std::string_view::npos) {
    def += "\n   :alt: " + std::string(inline_::trim_white_space(alt));
  }
  for (const auto& line : dimension_options(attr)) def += "\n   " + line;
  if (link_url != nullptr) def += "\n   :target: " + inline_::encode_url(*link_url);
  image_substitutions.push_back(std::move(def));
  out.push_back(inline_::edge_word("|" + name + "|", true, true));
}

}  // namespace velto_writers::rst
