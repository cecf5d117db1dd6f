// The command table of running text.
#include <algorithm>

#include "velto-ast/src/plain.hpp"
#include "velto-readers/src/latex/parser.hpp"
#include "velto-readers/src/latex/support.hpp"
#include "velto-readers/src/latex/tables.hpp"

namespace velto_readers::latex {

using support::emit;
using support::emit_all;
using support::flush_buf;

namespace {

// One value for each way of reading arguments and building a result, so many commands share a
// value. Where they differ, the row's detail or the command's name decides.
enum class Cmd : std::uint8_t {
  SuperSub, ClassSpan, Code, Lstinline, Verb, Box, Color, Href, Url, Ref, Label, Cite, Note,
  Image, Ensuremath, Newline, Linebreak, Accent, SkipArgs, ShortVerb, Ignored,
};

struct Row {
  std::string_view name;
  Cmd cmd;
  // The class of a class span, the accent kind, or the style property.
  std::string_view detail = {};
};

// A row takes effect only if neither apply_letters_switch nor inline_wrapper claims the name
// first. An Accent row needs a non-empty detail, because exec_named reads its first byte
// unchecked; a code of zero could not be written this way, since a view made from a literal stops
// at the zero.
constexpr Row kCommands[] = {
    {"textsuperscript", Cmd::SuperSub},     {"textsubscript", Cmd::SuperSub},
    {"textrm", Cmd::ClassSpan, "roman"},    {"textnormal", Cmd::ClassSpan, "roman"},
    {"textsf", Cmd::ClassSpan, "sans-serif"}, {"textup", Cmd::ClassSpan, "upright"},
    {"textmd", Cmd::ClassSpan, "medium"},   {"texttt", Cmd::Code},
    {"lstinline", Cmd::Lstinline},          {"verb", Cmd::Verb},
    {"mbox", Cmd::Box},                     {"hbox", Cmd::Box},
    // The parts of an author's address in article classes: their text shows.
    {"affiliation", Cmd::Box},              {"institution", Cmd::Box},
    {"department", Cmd::Box},               {"streetaddress", Cmd::Box},
    {"city", Cmd::Box},                     {"state", Cmd::Box},
    {"postcode", Cmd::Box},                 {"country", Cmd::Box},
    {"email", Cmd::Box},                    {"keywords", Cmd::Box},
    {"acmContributions", Cmd::Box},         {"acmArticleType", Cmd::Box},
    {"acmCodeLink", Cmd::Url},              {"acmDataLink", Cmd::Url},
    // What documentation classes show of a command or argument named in
    // running text.
    {"meta", Cmd::Box},                     {"arg", Cmd::Box},
    {"marg", Cmd::Box},                     {"oarg", Cmd::Box},
    {"cs", Cmd::Box},                       {"env", Cmd::Box},
    {"pkg", Cmd::Box},                      {"cls", Cmd::Box},
    {"textcolor", Cmd::Color, "color: "},   {"colorbox", Cmd::Color, "background-color: "},
    {"href", Cmd::Href},                    {"url", Cmd::Url},
    {"nolinkurl", Cmd::Url},                {"ref", Cmd::Ref},
    {"eqref", Cmd::Ref},                    {"cref", Cmd::Ref},
    {"Cref", Cmd::Ref},                     {"autoref", Cmd::Ref},
    {"label", Cmd::Label},                  {"cite", Cmd::Cite},
    {"citep", Cmd::Cite},                   {"citet", Cmd::Cite},
    {"citealp", Cmd::Cite},                 {"citealt", Cmd::Cite},
    {"citeyear", Cmd::Cite},                {"citeauthor", Cmd::Cite},
    {"textcite", Cmd::Cite},                {"parencite", Cmd::Cite},
    {"footcite", Cmd::Cite},                {"autocite", Cmd::Cite},
    {"footnote", Cmd::Note},                {"footnotetext", Cmd::Note},
    {"thanks", Cmd::Note},                  {"includegraphics", Cmd::Image},
    {"ensuremath", Cmd::Ensuremath},        {"newline", Cmd::Newline},
    {"linebreak", Cmd::Linebreak},          {"H", Cmd::Accent, "\x0A"},
    {"c", Cmd::Accent, "\x07"},             {"k", Cmd::Accent, "\x0C"},
    {"r", Cmd::Accent, "\x0B"},             {"u", Cmd::Accent, "\x09"},
    {"v", Cmd::Accent, "\x08"},             {"rule", Cmd::SkipArgs},
    {"setlength", Cmd::SkipArgs},           {"settowidth", Cmd::SkipArgs},
    {"MakeShortVerb", Cmd::ShortVerb},      {"DeleteShortVerb", Cmd::ShortVerb},
    {"hspace", Cmd::SkipArgs},              {"vspace", Cmd::SkipArgs},
    {"hskip", Cmd::SkipArgs},               {"vskip", Cmd::SkipArgs},
    {"phantom", Cmd::SkipArgs},             {"hphantom", Cmd::SkipArgs},
    {"vphantom", Cmd::SkipArgs},            {"sc", Cmd::Ignored},
    {"rm", Cmd::Ignored},                   {"sf", Cmd::Ignored},
    {"par", Cmd::Ignored},                  {"item", Cmd::Ignored},
    {"huge", Cmd::Ignored},                 {"Huge", Cmd::Ignored},
    {"small", Cmd::Ignored},                {"large", Cmd::Ignored},
    {"Large", Cmd::Ignored},                {"LARGE", Cmd::Ignored},
    {"hfill", Cmd::Ignored},                {"indent", Cmd::Ignored},
    {"sloppy", Cmd::Ignored},               {"protect", Cmd::Ignored},
    {"bigskip", Cmd::Ignored},              {"medskip", Cmd::Ignored},
    {"dotfill", Cmd::Ignored},              {"upshape", Cmd::Ignored},
    {"newpage", Cmd::Ignored},              {"noindent", Cmd::Ignored},
    {"rmfamily", Cmd::Ignored},             {"sffamily", Cmd::Ignored},
    {"ttfamily", Cmd::Ignored},             {"mdseries", Cmd::Ignored},
    {"boldmath", Cmd::Ignored},             {"smallskip", Cmd::Ignored},
    {"centering", Cmd::Ignored},            {"hrulefill", Cmd::Ignored},
    {"clearpage", Cmd::Ignored},            {"scriptsize", Cmd::Ignored},
    {"normalsize", Cmd::Ignored},           {"normalfont", Cmd::Ignored},
    {"unboldmath", Cmd::Ignored},           {"nolinebreak", Cmd::Ignored},
    {"raggedright", Cmd::Ignored},          {"footnotemark", Cmd::Ignored},
    {"footnotesize", Cmd::Ignored},         {"displaystyle", Cmd::Ignored},
};

// The pointer refers to the constant table and stays valid for the whole run; null means no row
// has that name.
const Row* find_command(std::string_view name) {
  for (const Row& r : kCommands) {
    if (r.name == name) return &r;
  }
  return nullptr;
}

std::string raw_text(const std::optional<Slice>& s) { return s ? s->utf8() : std::string(); }

}  // namespace

std::size_t command_table_size() { return std::size(kCommands); }

// Runs a command whose name has been read, with the cursor at its arguments. `pending` holds text
// not yet turned into an inline, so whatever adds to `out` must flush it first, directly or
// through emit, or the text would land after the new inline. Lookup goes from letter switches to
// wrappers, the table, symbols and finally the raw or skipped form.
void Parser::exec_named(const std::string& name, ast::Inlines& out, std::string& pending) {
  if (apply_letters_switch(name)) return;
  if (auto w = support::inline_wrapper(name)) {
    ast::Inlines inner = parse_group_inlines();
    flush_buf(pending, out);
    if (*w == support::Wrapper::Underline) {
      out.emplace_back(ast::Underline{std::move(inner)});
    } else {
      // extract_spaces writes to `out` itself, which is why the pending text is flushed before
      // this call.
      support::extract_spaces(
          std::move(inner), [w](ast::Inlines in) { return support::wrap(*w, std::move(in)); }, out);
    }
    return;
  }
  const Row* row = find_command(name);
  if (!row) {
    if (auto sym = support::symbol_text(name)) {
      // A symbol joins the pending text instead of becoming an inline, so it stays in one string
      // with the letters around it.
      pending += *sym;
      return;
    }
    // An unknown command is kept as LaTeX source if the extension allows it. Otherwise its
    // arguments are skipped with it, so that they do not show up as text.
    if (has(velto_core::Extension::RawTex)) {
      std::string text = reconstruct_command(name);
      emit(out, pending, ast::RawInline{ast::Format{"latex"}, std::move(text)});
    } else {
      skip_adjacent_arguments();
    }
    return;
  }
  switch (row->cmd) {
    case Cmd::SuperSub: {
      ast::Inlines inner = parse_group_inlines();
      flush_buf(pending, out);
      // Only two names have this kind, so anything but "textsuperscript" is "textsubscript".
      auto w = name == "textsuperscript" ? support::Wrapper::Superscript : support::Wrapper::Subscript;
      support::extract_spaces(
          std::move(inner), [w](ast::Inlines in) { return support::wrap(w, std::move(in)); }, out);
      return;
    }
    case Cmd::ClassSpan: {
      ast::Inlines inner = parse_group_inlines();
      flush_buf(pending, out);
      // The view points into the constant table, so capturing it by value in the lambda copies no
      // text and cannot dangle.
      std::string_view cls = row->detail;
      support::extract_spaces(
          std::move(inner), [cls](ast::Inlines in) { return support::class_span(cls, std::move(in)); },
          out);
      return;
    }
    case Cmd::Lstinline:
      read_optional_raw();
      [[fallthrough]];
    case Cmd::Code: {
      ast::Inlines inner = parse_group_inlines();
      // A code inline holds one string, so the parsed content is flattened to its text and inner
      // formatting is lost.
      emit(out, pending, ast::Code{ast::Attr{}, ast::to_plain_text(inner)});
      return;
    }
    case Cmd::Verb:
      if (auto text = read_verb()) emit(out, pending, ast::Code{ast::Attr{}, std::move(*text)});
      return;
    case Cmd::Box:
      emit_all(out, pending, parse_group_inlines());
      return;
    case Cmd::Color: {
      // The first group is the colour, the second the content. With " red " as colour,
      // "\textcolor" gives the style "color: red" and "\colorbox" gives "background-color: red".
      std::string colour = support::trim(raw_text(read_group_raw()));
      ast::Inlines inner = parse_group_inlines();
      emit(out, pending,
           ast::Span{ast::make_attr({}, {}, {{"style", std::string(row->detail) + colour}}),
                     std::move(inner)});
      return;
    }
    case Cmd::Href: {
      // The address is read raw and only unescaped, so its characters are not taken for markup;
      // the link text after it is parsed as usual.
      std::string url = support::unescape_url(raw_text(read_group_raw()));
      ast::Inlines inner = parse_group_inlines();
      emit(out, pending, ast::Link{ast::Attr{}, std::move(inner), ast::Target{std::move(url), ""}});
      return;
    }
    case Cmd::Url: {
      auto raw = read_group_raw();
      if (!raw) return;
      // The unescaped address serves as both the target and the visible text, and the class "uri"
      // tells such a link from one with its own text.
      std::string u = support::unescape_url(raw->utf8());
      ast::Inlines text;
      text.emplace_back(ast::Str{u});
      emit(out, pending,
           ast::Link{ast::make_attr({}, {"uri"}), std::move(text), ast::Target{u, ""}});
      return;
    }
    case Cmd::Ref: {
      auto raw = read_group_raw();
      if (!raw) return;
      emit(out, pending, support::reference_link(name, raw->utf8()));
      return;
    }
    case Cmd::Label: {
      auto raw = read_group_raw();
      if (!raw) return;
      std::string label = raw->utf8();
      // parse_group_inlines_capturing_label recognises a label by exactly this shape: an empty
      // span with a "label" attribute. Changing either part would leave the labels of captions
      // uncollected.
      emit(out, pending, ast::Span{ast::make_attr(label, {}, {{"label", label}}), ast::Inlines{}});
      return;
    }
    case Cmd::Cite: {
      // The citation is later added to `out` directly, not through emit, so the pending text has
      // to be flushed here.
      flush_buf(pending, out);
      auto first = read_optional_raw();
      std::optional<Slice> second;
      // A single optional argument is the suffix; with two, the first is the prefix. "\citep[p.
      // 3]{a}" has only the suffix "p. 3", while "\citep[see][p. 3]{a}" has the prefix "see" as
      // well.
      if (first) second = read_optional_raw();
      auto keys_raw = read_group_raw();
      std::string keys = raw_text(keys_raw);
      ast::Inlines prefix;
      ast::Inlines suffix;
      if (first && second) {
        prefix = tables::parse_cell_inlines(*this, *first);
        suffix = parse_text_inlines(*second);
      } else if (first) {
        suffix = parse_text_inlines(*first);
      }
      // The mode depends on the command alone and is the same for every key in the group.
      auto mode = (name == "citet" || name == "textcite" || name == "citeauthor")
                      ? ast::CitationMode::AuthorInText
                      : ast::CitationMode::NormalCitation;
      std::vector<ast::Citation> citations;
      std::size_t start = 0;
      // Splits the keys at commas, trims them and skips empty ones: "a, b,,c" gives a, b and c.
      // The last piece has no comma after it, so the loop ends only after that piece is handled.
      for (;;) {
        std::size_t comma = keys.find(',', start);
        std::string key = support::trim(std::string_view(keys).substr(
            start, comma == std::string::npos ? std::string::npos : comma - start));
        if (!key.empty()) {
          ast::Citation c;
          c.citationId = std::move(key);
          c.citationMode = mode;
          citations.push_back(std::move(c));
        }
        if (comma == std::string::npos) break;
        start = comma + 1;
      }
      // Without a usable key nothing is added; the return also guards front() and back() below.
      if (citations.empty()) return;
      // The prefix belongs before the whole group and the suffix after it, so they go to the first
      // and last citation. With one key both land on the same citation.
      citations.front().citationPrefix = std::move(prefix);
      citations.back().citationSuffix = std::move(suffix);
      // The command is rebuilt from its parts as the citation's content, with the keys as written,
      // including blanks and empty entries.
      std::string raw = "\\" + name;
      if (first) raw += "[" + first->utf8() + "]";
      if (second) raw += "[" + second->utf8() + "]";
      raw += "{" + keys + "}";
      ast::Inlines content;
      content.emplace_back(ast::RawInline{ast::Format{"latex"}, std::move(raw)});
      out.emplace_back(ast::Cite{std::move(citations), std::move(content)});
      return;
    }
    case Cmd::Note: {
      read_optional_raw();
      // The argument is parsed as blocks, so a note can hold several paragraphs.
      emit(out, pending, ast::Note{parse_group_blocks()});
      return;
    }
    case Cmd::Image: {
      std::string options = raw_text(read_optional_raw());
      std::string path = raw_text(read_group_raw());
      std::vector<std::pair<std::string, std::string>> attrs;
      for (auto& [k, v] : tables::image_attributes(options)) attrs.emplace_back(k, v);
      ast::Inlines description;
      // Inside a figure the description stays empty, by the flag that parse_environment sets
      // around the float's body.
      if (!in_figure) description.emplace_back(ast::Str{"image"});
      emit(out, pending,
           ast::Image{ast::make_attr({}, {}, std::move(attrs)), std::move(description),
                      ast::Target{std::move(path), ""}});
      return;
    }
    case Cmd::Ensuremath:
      // The group is read raw because its content is math source, which the text parser would
      // alter.
      emit(out, pending,
           ast::Math{ast::MathType::InlineMath, support::trim(raw_text(read_group_raw()))});
      return;
    case Cmd::Linebreak:
      // The optional argument has to be taken here, or "[2]" would appear as text after the break.
      read_optional_raw();
      [[fallthrough]];
    case Cmd::Newline:
      emit(out, pending, ast::LineBreak{});
      return;
    case Cmd::Accent:
      // The accented letter goes into the pending text, so a word with an accent in it stays one
      // string.
      read_accent_symbol(static_cast<std::uint8_t>(row->detail[0]), pending);
      return;
    case Cmd::SkipArgs:
      skip_command_args(name);
      return;
    case Cmd::ShortVerb: {
      // "{\|}" or "\|": the character after the backslash.
      if (peek() == '*') bump();
      const bool braced = peek() == '{';
      if (braced) bump();
      // Accepts only an ASCII character that is not a letter. The limit makes the cast to char
      // below lossless, and a backslash before a letter would begin a command name.
      if (peek() == '\\' && peek(1) != kEnd && peek(1) < 0x80 &&
          !((peek(1) >= 'a' && peek(1) <= 'z') || (peek(1) >= 'A' && peek(1) <= 'Z'))) {
        bump();
        const char c = static_cast<char>(bump());
        std::size_t at = verbatim.short_verbs.find(c);
        // A character is added only once, so the single erase below removes it fully. Braces, the
        // percent sign and the backslash are refused because the markup itself needs them.
        if (name == "MakeShortVerb" && at == std::string::npos && c != '{' && c != '}' && c != '%' &&
            c != '\\') {
          verbatim.short_verbs.push_back(c);
        }
        if (name == "DeleteShortVerb" && at != std::string::npos) verbatim.short_verbs.erase(at, 1);
      }
      // The closing brace is taken only if this command opened one; otherwise it belongs to a
      // surrounding group.
      if (braced && peek() == '}') bump();
      return;
    }
    case Cmd::Ignored:
      // Only the name disappears: a group after it stays in the input and is read as ordinary
      // content.
      return;
  }
}

}  // namespace velto_readers::latex
